#include "parser.h"

#include <new>
#include <utility>

#include "host.h"
#include "percent_encode.h"
#include "scheme.h"
#include "utf8.h"

namespace weburl {

namespace {

bool is_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
char to_lower(int c) noexcept {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) noexcept {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  }
  return true;
}

// "." or "%2e"; the buffer is already percent-encoded, so "%2E" counts too.
bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) noexcept {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Preprocessing: decode as UTF-8 with replacement, strip leading and
// trailing C0 control or space, and remove every tab and newline.
std::string preprocess(std::string_view raw) {
  const std::string decoded = detail::utf8_with_replacement(raw);
  std::string_view s = decoded;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

void parser::set_scheme(std::string scheme) {
  url_.scheme_ = std::move(scheme);
  special_ = detail::is_special_scheme(url_.scheme_);
}

void parser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_kind_ = base_->host_kind_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

bool parser::set_host(std::string_view text) {
  auto host = detail::parse_host(text, !special_);
  if (!host) return false;
  url_.host_kind_ = host->kind;
  url_.host_ = std::move(host->serialized);
  return true;
}

// The Standard's "shorten a URL's path": a lone drive letter of a file URL stays.
void parser::shorten_path() {
  auto& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
    return;
  }
  if (!path.empty()) path.pop_back();
}

// Whether the code points from `p` on start with a Windows drive letter.
bool parser::starts_with_windows_drive_letter(std::ptrdiff_t p) const noexcept {
  if (!is_alpha(at(p)) || (at(p + 1) != ':' && at(p + 1) != '|')) return false;
  const int third = at(p + 2);
  return third == kEof || third == '/' || third == '\\' || third == '?' || third == '#';
}

// "?" starts the query and "#" the fragment, both empty so far.
bool parser::begin_query_or_fragment(int c, state& st) {
  if (c == '?') {
    url_.query_ = std::string();
    st = state::query;
    return true;
  }
  if (c == '#') {
    url_.fragment_ = std::string();
    st = state::fragment;
    return true;
  }
  return false;
}

// Path state, step 1: the segment in the buffer ends at `c`.
void parser::finish_path_segment(int c) {
  auto& path = url_.path_;
  const bool slash = c == '/' || (special_ && c == '\\');
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    if (!slash) path.emplace_back();
  } else if (is_single_dot_segment(buffer_)) {
    if (!slash) path.emplace_back();
  } else {
    // The (platform-independent) Windows drive letter quirk: "C|" becomes "C:".
    if (url_.scheme_ == "file" && path.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    path.push_back(std::move(buffer_));
  }
  buffer_.clear();
}

std::expected<url, parse_error> parser::run() {
  const auto failure = std::unexpected(parse_error::failure);
  state st = state::scheme_start;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  auto& p = pointer_;

  for (p = 0;; ++p) {
    const int c = at(p);
    switch (st) {
      case state::scheme_start:  // scheme start state
        if (is_alpha(c)) {
          buffer_.push_back(to_lower(c));
          st = state::scheme;
        } else {
          st = state::no_scheme;
          --p;
        }
        break;

      case state::scheme:  // scheme state
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(to_lower(c));
        } else if (c == ':') {
          set_scheme(std::exchange(buffer_, {}));
          if (url_.scheme_ == "file") {
            st = state::file;
          } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            st = state::special_relative_or_authority;
          } else if (special_) {
            st = state::special_authority_slashes;
          } else if (at(p + 1) == '/') {
            st = state::path_or_authority;
            ++p;
          } else {
            url_.opaque_path_ = true;
            url_.path_.assign(1, std::string());
            st = state::opaque_path;
          }
        } else {
          // Not a scheme after all: start over without one.
          buffer_.clear();
          st = state::no_scheme;
          p = -1;
        }
        break;

      case state::no_scheme:  // no scheme state
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return failure;
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.opaque_path_ = true;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          st = state::fragment;
        } else {
          st = base_->scheme_ != "file" ? state::relative : state::file;
          --p;
        }
        break;

      case state::special_relative_or_authority:  // special relative or authority state
        if (c == '/' && at(p + 1) == '/') {
          st = state::special_authority_ignore_slashes;
          ++p;
        } else {
          st = state::relative;
          --p;
        }
        break;

      case state::path_or_authority:  // path or authority state
        if (c == '/') {
          st = state::authority;
        } else {
          st = state::path;
          --p;
        }
        break;

      case state::relative:  // relative state
        set_scheme(base_->scheme_);
        if (c == '/' || (special_ && c == '\\')) {
          st = state::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (!begin_query_or_fragment(c, st) && c != kEof) {
            url_.query_.reset();
            shorten_path();
            st = state::path;
            --p;
          }
        }
        break;

      case state::relative_slash:  // relative slash state
        if (special_ && (c == '/' || c == '\\')) {
          st = state::special_authority_ignore_slashes;
        } else if (c == '/') {
          st = state::authority;
        } else {
          copy_authority_from_base();
          st = state::path;
          --p;
        }
        break;

      case state::special_authority_slashes:  // special authority slashes state
        st = state::special_authority_ignore_slashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case state::special_authority_ignore_slashes:  // special authority ignore slashes state
        if (c != '/' && c != '\\') {
          st = state::authority;
          --p;
        }
        break;

      case state::authority:  // authority state
        if (c == '@') {
          if (at_sign_seen) buffer_.insert(0, "%40");
          at_sign_seen = true;
          for (const char b : buffer_) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::append_percent_encoded(password_token_seen ? url_.password_ : url_.username_,
                                           b, detail::encode_set::userinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen && buffer_.empty()) return failure;  // credentials but no host
          // Go back and read the buffer again as the host.
          p -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          st = state::host;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case state::host:  // host state (and hostname state)
        if (c == ':' && !inside_brackets) {
          if (buffer_.empty()) return failure;
          if (!set_host(buffer_)) return failure;
          buffer_.clear();
          st = state::port;
        } else if (ends_authority(c)) {
          --p;
          if (special_ && buffer_.empty()) return failure;
          if (!set_host(buffer_)) return failure;
          buffer_.clear();
          st = state::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case state::port:  // port state
        if (is_digit(c)) {
          buffer_.push_back(static_cast<char>(c));
        } else if (ends_authority(c)) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (const char d : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return failure;
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (detail::default_port(url_.scheme_) == value) {
              url_.port_.reset();
            } else {
              url_.port_ = value;
            }
            buffer_.clear();
          }
          st = state::path_start;
          --p;
        } else {
          return failure;
        }
        break;

      case state::file:  // file state
        set_scheme("file");
        url_.host_kind_ = host_kind::empty;
        url_.host_.clear();
        if (c == '/' || c == '\\') {
          st = state::file_slash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_kind_ = base_->host_kind_;
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (!begin_query_or_fragment(c, st) && c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(p)) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            st = state::path;
            --p;
          }
        } else {
          st = state::path;
          --p;
        }
        break;

      case state::file_slash:  // file slash state
        if (c == '/' || c == '\\') {
          st = state::file_host;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_kind_ = base_->host_kind_;
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(p) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0])) {
              url_.path_.push_back(base_->path_[0]);
            }
          }
          st = state::path;
          --p;
        }
        break;

      case state::file_host:  // file host state
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer_)) {
            // The drive letter quirk: the buffer is kept and becomes the
            // first path segment.
            st = state::path;
          } else if (buffer_.empty()) {
            url_.host_kind_ = host_kind::empty;
            url_.host_.clear();
            st = state::path_start;
          } else {
            if (!set_host(buffer_)) return failure;
            if (url_.host_ == "localhost") {
              url_.host_kind_ = host_kind::empty;
              url_.host_.clear();
            }
            buffer_.clear();
            st = state::path_start;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case state::path_start:  // path start state
        if (special_) {
          st = state::path;
          if (c != '/' && c != '\\') --p;
        } else if (!begin_query_or_fragment(c, st) && c != kEof) {
          st = state::path;
          if (c != '/') --p;
        }
        break;

      case state::path:  // path state
        if (c == kEof || c == '/' || (special_ && c == '\\') || c == '?' || c == '#') {
          finish_path_segment(c);
          (void)begin_query_or_fragment(c, st);
        } else {
          detail::append_percent_encoded(buffer_, static_cast<char>(c), detail::encode_set::path);
        }
        break;

      case state::opaque_path:  // opaque path state
        if (begin_query_or_fragment(c, st)) {
          // the path is complete
        } else if (c == ' ') {
          // A space just before the query or fragment is escaped so that it
          // survives serialization.
          const int next = at(p + 1);
          url_.path_[0] += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          detail::append_percent_encoded(url_.path_[0], static_cast<char>(c),
                                         detail::encode_set::c0_control);
        }
        break;

      case state::query:  // query state
        if (c == '#') {
          url_.fragment_ = std::string();
          st = state::fragment;
        } else if (c != kEof) {
          detail::append_percent_encoded(
              *url_.query_, static_cast<char>(c),
              special_ ? detail::encode_set::special_query : detail::encode_set::query);
        }
        break;

      case state::fragment:  // fragment state
        if (c != kEof) {
          detail::append_percent_encoded(*url_.fragment_, static_cast<char>(c),
                                         detail::encode_set::fragment);
        }
        break;
    }
    if (p >= size()) break;
  }
  return std::move(url_);
}

std::expected<url, parse_error> parse(std::string_view input, const url* base) {
  try {
    const std::string prepared = preprocess(input);
    parser p(prepared, base);
    return p.run();
  } catch (const std::bad_alloc&) {
    // An input too large to copy is a failure, not a crash.
    return std::unexpected(parse_error::failure);
  }
}

}  // namespace weburl
