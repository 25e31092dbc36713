#include "parser.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "host.h"
#include "scheme.h"
#include "utf8.h"

namespace weburl {

namespace {

using detail::byte_table;
using detail::with_bytes;

bool is_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
bool is_scheme_code_point(int c) noexcept {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
char to_lower(int c) noexcept {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// The authority ends at "/", "?", "#" (and "\\" when special); its
// buffer is read up to there, minding each "@", and the host up to a ":".
constexpr byte_table kAuthorityEnd = with_bytes(byte_table{}, "/?#");
constexpr byte_table kSpecialAuthorityEnd = with_bytes(kAuthorityEnd, "\\");
constexpr byte_table kAuthorityStop = with_bytes(kAuthorityEnd, "@");
constexpr byte_table kSpecialAuthorityStop = with_bytes(kSpecialAuthorityEnd, "@");
constexpr byte_table kHostStop = with_bytes(kAuthorityEnd, ":[]");
constexpr byte_table kSpecialHostStop = with_bytes(kSpecialAuthorityEnd, ":[]");
// Inside brackets a ":" does not end the host.
constexpr byte_table kBracketedHostStop = with_bytes(kAuthorityEnd, "[]");
constexpr byte_table kSpecialBracketedHostStop = with_bytes(kSpecialAuthorityEnd, "[]");

// A segment of the path ends at "/", "?", "#" (and "\\" when special).
constexpr byte_table kSegmentEnd = with_bytes(byte_table{}, "/?#");
constexpr byte_table kSpecialSegmentEnd = with_bytes(kSegmentEnd, "\\");
// Runs of path bytes copied at once stop at a byte to percent-encode (the
// path set holds "?" and "#"), at "\\" when special, and at "." and "%",
// with which a dot segment starts; not at "/".
constexpr byte_table kPathRunStop = with_bytes(detail::kPathSet, ".%");
constexpr byte_table kSpecialPathRunStop = with_bytes(kPathRunStop, "\\");
// The bytes of a dot segment, "." to "%2e%2e".
constexpr byte_table kDotSegmentByte = with_bytes(byte_table{}, ".%2eE");
constexpr byte_table kFileFirstSegmentStop = with_bytes(detail::kPathSet, "/\\");
constexpr byte_table kOpaquePathStop = with_bytes(detail::kC0ControlSet, " ?#");
// The query sets hold "#" already, the fragment set needs no stop of its own.

// The first byte from `i` on that is in `stop`, or the size: eight table
// look-ups at a time while none of them hits.
std::size_t find_in_table(std::string_view s, std::size_t i, const byte_table& stop) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  while (i + 8 <= n &&
         !(stop[bytes[i]] | stop[bytes[i + 1]] | stop[bytes[i + 2]] | stop[bytes[i + 3]] |
           stop[bytes[i + 4]] | stop[bytes[i + 5]] | stop[bytes[i + 6]] | stop[bytes[i + 7]])) {
    i += 8;
  }
  while (i < n && !stop[bytes[i]]) ++i;
  return i;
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

// "." or "%2e"; the segment is already percent-encoded, so "%2E" counts too.
bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) noexcept {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Whether any byte is a tab, newline, carriage return or not ASCII, eight
// bytes at a time.
bool needs_preprocessing(std::string_view s) noexcept {
  const auto is_work = [](unsigned char b) { return b == '\t' || b == '\n' || b == '\r' || b >= 0x80; };
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + i, sizeof word);
    // A high bit set, or a byte below 0x0E: then look at each byte.
    if (((word | ((word - kOnes * 0x0E) & ~word)) & kHighs) == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) {
      if (is_work(static_cast<unsigned char>(s[j]))) return true;
    }
  }
  for (; i < s.size(); ++i) {
    if (is_work(static_cast<unsigned char>(s[i]))) return true;
  }
  return false;
}

std::string_view trim_c0_control_or_space(std::string_view s) noexcept {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

// Preprocessing: decode as UTF-8 with replacement, strip leading and
// trailing C0 control or space, and remove every tab and newline. ASCII
// input without tab or newline, the common case, is used as it is;
// `storage` holds the text otherwise.
std::string_view preprocess(std::string_view raw, std::string& storage) {
  if (!needs_preprocessing(raw)) return trim_c0_control_or_space(raw);
  const std::string decoded = detail::utf8_with_replacement(raw);
  const std::string_view s = trim_c0_control_or_space(decoded);
  storage.reserve(s.size());
  for (const char c : s) {
    if (c != '\t' && c != '\n' && c != '\r') storage.push_back(c);
  }
  return storage;
}

}  // namespace

void parser::set_scheme(std::string scheme) {
  url_.scheme_ = std::move(scheme);
  special_ = detail::is_special_scheme(url_.scheme_);
  file_ = url_.scheme_ == "file";
}

// The authority state's credentials: the user name up to the first ":", the
// password after it, each percent-encoded (an "@" among them as "%40").
void parser::set_credentials(std::string_view userinfo) {
  const std::size_t colon = userinfo.find(':');
  detail::append_percent_encoded(url_.username_, userinfo.substr(0, colon), detail::kUserinfoSet);
  if (colon != std::string_view::npos) {
    detail::append_percent_encoded(url_.password_, userinfo.substr(colon + 1),
                                   detail::kUserinfoSet);
  }
}

void parser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_kind_ = base_->host_kind_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

bool parser::set_host(std::string_view host_text) {
  auto host = detail::parse_host(host_text, !special_);
  if (!host) return false;
  url_.host_kind_ = host->kind;
  url_.host_ = std::move(host->serialized);
  return true;
}

// The Standard's "shorten a URL's path": a lone drive letter of a file URL stays.
void parser::shorten_path() {
  auto& path = url_.path_;
  if (file_ && path.size() == 3 && is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
    return;
  }
  if (!path.empty()) path.resize(path.rfind('/'));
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

// The path state's buffer is the end of url_.path_, after a "/": a segment
// that is kept is then already in place.
void parser::open_path_segment() {
  url_.path_.push_back('/');
  segment_ = url_.path_.size();
}

// Path state, step 1: the segment being read ends, at a "/" when `slash`.
void parser::finish_path_segment(bool slash) {
  auto& path = url_.path_;
  const std::string_view segment = std::string_view(path).substr(segment_);
  if (is_double_dot_segment(segment)) {
    path.resize(segment_ - 1);
    shorten_path();
    if (!slash) path.push_back('/');
  } else if (is_single_dot_segment(segment)) {
    path.resize(segment_ - 1);
    if (!slash) path.push_back('/');
  } else if (file_ && segment_ == 1 && is_windows_drive_letter(segment)) {
    // The (platform-independent) Windows drive letter quirk: "C|" becomes "C:".
    path[segment_ + 1] = ':';
  }
  segment_ = kNoSegment;
}

// Path state, for every byte that is not a delimiter: percent-encodes a
// byte in the path set, or copies the run of bytes from `p` that need no
// work, on across "/" up to the end of the first dot segment. Returns where
// it stopped.
std::ptrdiff_t parser::copy_path_run(std::ptrdiff_t p) {
  auto& path = url_.path_;
  const auto start = static_cast<std::size_t>(p);
  const auto first = static_cast<unsigned char>(input_[start]);
  if (detail::kPathSet[first]) {
    detail::append_percent_byte(path, first);
    return p + 1;
  }
  const byte_table& segment_end = special_ ? kSpecialSegmentEnd : kSegmentEnd;
  std::size_t i = start;
  if (file_ && segment_ == 1) {
    // The first segment of a file URL may be a drive letter: it goes alone.
    i = find_in_table(input_, i, kFileFirstSegmentStop);
  } else {
    const byte_table& stop = special_ ? kSpecialPathRunStop : kPathRunStop;
    const std::size_t n = input_.size();
    while ((i = find_in_table(input_, i, stop)) < n) {
      const char b = input_[i];
      if (b != '.' && b != '%') break;  // a byte to encode, or "\\": the path state's
      const bool starts_segment = i > start ? input_[i - 1] == '/' : path.size() == segment_;
      if (starts_segment) {
        std::size_t end = i;
        while (end < n && end - i < 7 && kDotSegmentByte[static_cast<unsigned char>(input_[end])]) {
          ++end;
        }
        const std::string_view segment = input_.substr(i, end - i);
        if ((end == n || segment_end[static_cast<unsigned char>(input_[end])]) &&
            (is_single_dot_segment(segment) || is_double_dot_segment(segment))) {
          i = end;  // the path state finishes it
          break;
        }
      }
      ++i;
    }
  }
  const std::string_view run = input_.substr(start, i - start);
  if (const std::size_t slash = run.rfind('/'); slash != std::string_view::npos) {
    segment_ = path.size() + slash + 1;
  }
  path.append(run);
  return static_cast<std::ptrdiff_t>(i);
}

// Copies the bytes from `p` up to the first in `stop` into `out`, and a
// byte in `set` there percent-encoded. Returns where it stopped.
std::ptrdiff_t parser::copy_encoded_run(std::ptrdiff_t p, std::string& out, const byte_table& stop,
                                        const byte_table& set) {
  std::size_t i = static_cast<std::size_t>(p);
  const auto b = static_cast<unsigned char>(input_[i]);
  if (stop[b]) {
    if (!set[b]) return p;  // a delimiter: the state decides
    detail::append_percent_byte(out, b);
    return p + 1;
  }
  const std::size_t start = i;
  i = find_in_table(input_, i, stop);
  out.append(input_.substr(start, i - start));
  return static_cast<std::ptrdiff_t>(i);
}

bool parser::run() {
  state st = state::scheme_start;
  auto& p = pointer_;

  for (p = 0;; ++p) {
    const int c = at(p);
    switch (st) {
      case state::scheme_start:  // scheme start state
        st = is_alpha(c) ? state::scheme : state::no_scheme;
        --p;
        break;

      case state::scheme: {  // scheme state
        // The scheme's code points at once; then a ":" must follow.
        std::ptrdiff_t end = p;
        while (is_scheme_code_point(at(end))) ++end;
        if (at(end) != ':') {
          // Not a scheme after all: start over without one.
          st = state::no_scheme;
          p = -1;
          break;
        }
        std::string scheme(text(p, end));
        for (char& ch : scheme) ch = to_lower(static_cast<unsigned char>(ch));
        set_scheme(std::move(scheme));
        p = end;
        if (file_) {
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
          st = state::opaque_path;
        }
        break;
      }

      case state::no_scheme:  // no scheme state
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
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

      case state::authority: {  // authority state
        // The buffer runs to the end of the authority at once. Each "@" in it
        // makes what came before credentials, so the last "@" splits it; the
        // rest is read again as the host.
        const byte_table& stop = special_ ? kSpecialAuthorityStop : kAuthorityStop;
        std::size_t end = find_in_table(input_, static_cast<std::size_t>(p), stop);
        std::ptrdiff_t last_at = -1;
        while (end < input_.size() && input_[end] == '@') {
          last_at = static_cast<std::ptrdiff_t>(end);
          end = find_in_table(input_, end + 1, stop);
        }
        if (last_at >= 0) {
          set_credentials(text(p, last_at));
          if (static_cast<std::size_t>(last_at) + 1 == end) return false;  // credentials but no host
          p = last_at;
        } else {
          --p;
        }
        st = state::host;
        break;
      }

      case state::host: {  // host state (and hostname state)
        // The host runs to a ":" outside brackets or to the end of the authority.
        const byte_table& stop = special_ ? kSpecialHostStop : kHostStop;
        const byte_table& bracketed_stop = special_ ? kSpecialBracketedHostStop : kBracketedHostStop;
        std::size_t end = static_cast<std::size_t>(p);
        bool inside_brackets = false;
        while ((end = find_in_table(input_, end, inside_brackets ? bracketed_stop : stop)) <
               input_.size()) {
          const char ch = input_[end];
          if (ch == '[') {
            inside_brackets = true;
          } else if (ch == ']') {
            inside_brackets = false;
          } else if (ch != ':' || !inside_brackets) {
            break;
          }
          ++end;
        }
        const std::string_view host_text = text(p, static_cast<std::ptrdiff_t>(end));
        if (at(static_cast<std::ptrdiff_t>(end)) == ':') {
          if (host_text.empty()) return false;
          if (!set_host(host_text)) return false;
          st = state::port;
          p = static_cast<std::ptrdiff_t>(end);
        } else {
          if (special_ && host_text.empty()) return false;
          if (!set_host(host_text)) return false;
          st = state::path_start;
          p = static_cast<std::ptrdiff_t>(end) - 1;
        }
        break;
      }

      case state::port: {  // port state
        std::ptrdiff_t end = p;
        std::uint32_t port = 0;
        for (; is_digit(at(end)); ++end) {
          port = port * 10 + static_cast<std::uint32_t>(at(end) - '0');
          if (port > 65535) return false;
        }
        if (!ends_authority(at(end))) return false;
        if (end > p) {
          const auto value = static_cast<std::uint16_t>(port);
          if (detail::default_port(url_.scheme_) == value) {
            url_.port_.reset();
          } else {
            url_.port_ = value;
          }
        }
        st = state::path_start;
        p = end - 1;
        break;
      }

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
            const std::string_view base_path = base_->path_;
            const std::string_view first_segment =
                base_path.empty() ? base_path : base_path.substr(1, base_path.find('/', 1) - 1);
            if (!starts_with_windows_drive_letter(p) &&
                is_normalized_windows_drive_letter(first_segment)) {
              url_.path_.push_back('/');
              url_.path_.append(first_segment);
            }
          }
          st = state::path;
          --p;
        }
        break;

      case state::file_host: {  // file host state
        std::ptrdiff_t end = p;
        for (int ch = c; ch != kEof && ch != '/' && ch != '\\' && ch != '?' && ch != '#';
             ch = at(++end)) {
        }
        const std::string_view host_text = text(p, end);
        if (is_windows_drive_letter(host_text)) {
          // The drive letter quirk: the buffer is not a host but the first
          // path segment, read again by the path state.
          st = state::path;
          --p;
          break;
        }
        if (host_text.empty()) {
          url_.host_kind_ = host_kind::empty;
          url_.host_.clear();
        } else {
          if (!set_host(host_text)) return false;
          if (url_.host_ == "localhost") {
            url_.host_kind_ = host_kind::empty;
            url_.host_.clear();
          }
        }
        st = state::path_start;
        p = end - 1;
        break;
      }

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
        if (segment_ == kNoSegment) open_path_segment();
        if (c == kEof || c == '/' || (special_ && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || c == '\\';
          finish_path_segment(slash);
          if (slash) {
            open_path_segment();
          } else {
            (void)begin_query_or_fragment(c, st);
          }
        } else {
          p = copy_path_run(p) - 1;
        }
        break;

      case state::opaque_path:  // opaque path state
        if (begin_query_or_fragment(c, st)) {
          // the path is complete
        } else if (c == ' ') {
          // A space just before the query or fragment is escaped so that it
          // survives serialization.
          const int next = at(p + 1);
          url_.path_ += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          p = copy_encoded_run(p, url_.path_, kOpaquePathStop, detail::kC0ControlSet) - 1;
        }
        break;

      case state::query:  // query state
        if (c == '#') {
          url_.fragment_ = std::string();
          st = state::fragment;
        } else if (c != kEof) {
          const byte_table& set = special_ ? detail::kSpecialQuerySet : detail::kQuerySet;
          p = copy_encoded_run(p, *url_.query_, set, set) - 1;
        }
        break;

      case state::fragment:  // fragment state
        if (c != kEof) {
          p = copy_encoded_run(p, *url_.fragment_, detail::kFragmentSet, detail::kFragmentSet) - 1;
        }
        break;
    }
    if (p >= size()) break;
  }
  return true;
}

std::expected<url, parse_error> parse(std::string_view input, const url* base) {
  // The parser fills in the result in place, and the one return lets the
  // compiler build it in the caller's place too.
  std::expected<url, parse_error> result(std::in_place);
  try {
    std::string storage;
    if (!parser(preprocess(input, storage), base, *result).run()) {
      result = std::unexpected(parse_error::failure);
    }
  } catch (const std::bad_alloc&) {
    // An input too large to copy is a failure, not a crash.
    result = std::unexpected(parse_error::failure);
  }
  return result;
}

}  // namespace weburl
