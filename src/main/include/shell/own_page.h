// The own-page check of the gate, app-ready and sign-in commands.
#pragma once

#include <string_view>

#include <framework/framework.h>

namespace velko {

// The own-page check of a page call: the calling window is labelled "main",
// the page it shows (the last one that committed, not a load still pending)
// is an https page on the panel host (port, path, query and fragment free),
// and the call comes from that page itself, not from a frame of another
// origin or from a page already replaced. From a worker thread it waits for
// the main thread. Every command that needs the check calls this.
[[nodiscard]] bool is_trusted_main_webview(const fw::Invoke& call);

// The label and address part of the rule, on values already in hand.
[[nodiscard]] bool is_trusted_page(std::string_view label, const weburl::url& page);

}  // namespace velko
