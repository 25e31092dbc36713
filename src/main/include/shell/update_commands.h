// The self-update commands: begin, chunk and install, on the main thread.
#pragma once

#include <framework/framework.h>

#include "shell/update_download.h"

namespace velko {

// Sends "velko://update-progress" with the progress as compact JSON to every
// listening page, in any window; nobody waits for delivery.
fw::Result<> emit_update_progress(const fw::App& app, const UpdateProgress& progress);

// Each answers "update: not the application's own page" unless the call
// comes from the panel itself in the main window.
void velko_update_begin(const fw::Invoke& call);
void velko_update_chunk(const fw::Invoke& call);
void velko_update_install(const fw::Invoke& call);

}  // namespace velko
