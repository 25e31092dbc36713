// The document-start scripts the framework adds to every web view, and the
// per-process invoke key they carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"

namespace fw::detail {

// The page API text embedded at build time (page-api.js).
[[nodiscard]] std::string_view page_api_text() noexcept;

// A fresh random key (hex) for one process.
[[nodiscard]] std::string make_invoke_key();

// The framework's scripts for a new web view, in order: the page API with its
// key line (when the settings ask for it), the prototype freeze (when asked),
// the context's page scripts, then the window's own scripts.
[[nodiscard]] std::vector<std::string> web_view_scripts(const AppContext& context, std::string_view invoke_key,
                                                        const std::vector<std::string>& window_scripts);

// Whether two keys are equal, in time that does not depend on where they differ.
[[nodiscard]] bool same_key(std::string_view a, std::string_view b) noexcept;

}  // namespace fw::detail
