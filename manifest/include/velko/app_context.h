// The program's compiled-in application context: identity, package details,
// window icon, built-in content and access data, all fixed at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <framework/framework.h>

namespace velko {

// The built-in front-end: exactly one entry, "/index.html", Brotli-compressed
// at build time and unpacked when served. Paths match byte for byte; the
// framework's own-content handler does the slash and fallback work.
class BuiltinAssets final : public fw::Assets {
 public:
  [[nodiscard]] std::optional<std::string> get(std::string_view path) const override;
  [[nodiscard]] std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries()
      const override;
  // No content-security-policy hashes, for any page.
  [[nodiscard]] std::vector<std::string> csp_hashes(std::string_view path) const override;
  void setup() override {}
};

// Builds the whole context once at start-up: copies the identity texts,
// compiles every access pattern and takes over `assets`. A pattern that does
// not compile ends the process with a message (the built-in texts never do).
[[nodiscard]] fw::AppContext build_app_context(BuiltinAssets assets);

// The access data alone: the manifest table and the command access tables,
// every pattern compiled.
[[nodiscard]] fw::AccessData build_access_data();

// The 32 x 32 RGBA window icon, referring to constant data.
[[nodiscard]] fw::Icon window_icon() noexcept;

}  // namespace velko
