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

// A document-start script and the documents it runs in.
struct PageScript {
  std::string source;
  // The engine's match patterns ("scheme://host/path", a host "*" or
  // "*.domain", a scheme "*" for http and https); the script runs only in
  // documents whose address one of them matches. Empty: every document.
  std::vector<std::string> only_in;
};

// The documents that get the page API and its key: the own content, and
// those whose origin a remote pattern of the access table may admit. The
// engine's patterns cannot say everything a table pattern says (ports,
// wildcards inside a host or scheme), so each stands for the narrowest form
// that covers its table pattern; the access check still decides every call.
[[nodiscard]] std::vector<std::string> page_api_documents(const AccessData& access);

// The framework's scripts for a new web view, in order: the page API with its
// key line (when the settings ask for it), the prototype freeze (when asked),
// the context's page scripts, then the window's own scripts. Only the page
// API is limited to some documents.
[[nodiscard]] std::vector<PageScript> web_view_scripts(const AppContext& context, std::string_view invoke_key,
                                                       const std::vector<std::string>& window_scripts);

// Whether two keys are equal, in time that does not depend on where they differ.
[[nodiscard]] bool same_key(std::string_view a, std::string_view b) noexcept;

}  // namespace fw::detail
