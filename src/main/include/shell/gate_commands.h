// The gate and app-ready notices of the application's own page.
#pragma once

#include <framework/framework.h>

namespace velko {

// velko_gate_open and velko_gate_show: show the calling window; null.
void velko_gate_open(const fw::Invoke& call);
void velko_gate_show(const fw::Invoke& call);
// velko_app_ready: acknowledges the notice; null.
void velko_app_ready(const fw::Invoke& call);

}  // namespace velko
