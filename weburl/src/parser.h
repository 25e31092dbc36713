// The URL Standard's basic URL parser (without a state override: this
// library has no setters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "percent_encode.h"
#include "weburl/url.h"

namespace weburl {

class parser {
 public:
  // `input` must be valid UTF-8 with leading/trailing C0 control or space and
  // every tab and newline already removed; parse() does that.
  parser(std::string_view input, const url* base, url& out) noexcept
      : input_(input), base_(base), url_(out) {}

  // Fills in `out`; false on failure.
  [[nodiscard]] bool run();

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
  static constexpr std::size_t kNoSegment = std::string::npos;

  // The code point (byte) at `p`, or kEof past the end.
  [[nodiscard]] int at(std::ptrdiff_t p) const noexcept {
    return p >= 0 && p < size() ? static_cast<unsigned char>(input_[static_cast<std::size_t>(p)])
                                : kEof;
  }
  [[nodiscard]] std::ptrdiff_t size() const noexcept {
    return static_cast<std::ptrdiff_t>(input_.size());
  }
  [[nodiscard]] std::string_view text(std::ptrdiff_t from, std::ptrdiff_t to) const noexcept {
    return input_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  }

  // The port ends at EOF, "/", "?", "#" (and "\\" when special).
  [[nodiscard]] bool ends_authority(int c) const noexcept {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  void set_scheme(std::string scheme);
  void set_credentials(std::string_view userinfo);
  void copy_authority_from_base();
  [[nodiscard]] bool set_host(std::string_view host_text);
  void shorten_path();
  [[nodiscard]] bool starts_with_windows_drive_letter(std::ptrdiff_t p) const noexcept;
  void open_path_segment();
  void finish_path_segment(bool slash);
  [[nodiscard]] std::ptrdiff_t copy_path_run(std::ptrdiff_t p);
  [[nodiscard]] std::ptrdiff_t copy_encoded_run(std::ptrdiff_t p, std::string& out,
                                                const detail::byte_table& stop,
                                                const detail::byte_table& set);
  [[nodiscard]] bool begin_query_or_fragment(int c, state& st);

  std::string_view input_;
  const url* base_;
  url& url_;
  bool special_ = false;
  bool file_ = false;  // the scheme is "file"
  // Where the path segment being read starts in url_.path_ (just after its
  // "/"); kNoSegment between segments.
  std::size_t segment_ = kNoSegment;
  std::ptrdiff_t pointer_ = 0;
};

}  // namespace weburl
