// The URL Standard's basic URL parser (without a state override: this
// library has no setters).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

class parser {
 public:
  // `input` must be valid UTF-8 with leading/trailing C0 control or space and
  // every tab and newline already removed; parse() does that.
  parser(std::string_view input, const url* base) noexcept : input_(input), base_(base) {}

  [[nodiscard]] std::expected<url, parse_error> run();

 private:
  enum class state {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  static constexpr int kEof = -1;

  // The code point (byte) at `p`, or kEof past the end.
  [[nodiscard]] int at(std::ptrdiff_t p) const noexcept {
    return p >= 0 && p < size() ? static_cast<unsigned char>(input_[static_cast<std::size_t>(p)])
                                : kEof;
  }
  [[nodiscard]] std::ptrdiff_t size() const noexcept {
    return static_cast<std::ptrdiff_t>(input_.size());
  }

  // The authority, host and port end at EOF, "/", "?", "#" (and "\\" when special).
  [[nodiscard]] bool ends_authority(int c) const noexcept {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  void set_scheme(std::string scheme);
  void copy_authority_from_base();
  [[nodiscard]] bool set_host(std::string_view text);
  void shorten_path();
  [[nodiscard]] bool starts_with_windows_drive_letter(std::ptrdiff_t p) const noexcept;
  void finish_path_segment(int c);
  [[nodiscard]] bool begin_query_or_fragment(int c, state& st);

  std::string_view input_;
  const url* base_;
  url url_;
  bool special_ = false;
  std::string buffer_;
  std::ptrdiff_t pointer_ = 0;
};

}  // namespace weburl
