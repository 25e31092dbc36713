// The own-page check of the gate, app-ready and sign-in commands.
#pragma once

#include <string_view>

#include <framework/framework.h>

namespace velko {

// True when the calling window is labelled "main" and its web view shows an
// https page on the panel host (port, path, query and fragment free). From a
// worker thread it waits for the main thread to report the address.
[[nodiscard]] bool is_trusted_main_webview(const fw::Window& window);

// The own-page check of a page call: the rule above on the calling window.
// Every command that needs the check calls this form.
[[nodiscard]] bool is_trusted_main_webview(const fw::Invoke& call);

// The same rule on a label and an address already in hand.
[[nodiscard]] bool is_trusted_page(std::string_view label, std::string_view address);

}  // namespace velko
