#include "json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace fw::detail {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight bytes in `word` ends a plain run: a quote, a
// backslash, a control byte or a non-ASCII byte. Each term is exact as a
// yes/no answer for the whole word, which is all the caller needs.
constexpr bool ends_plain_run(std::uint64_t word) {
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t control = (word - kOnes * 0x20) & ~word;
  const std::uint64_t quote_zero = (quote - kOnes) & ~quote;
  const std::uint64_t backslash_zero = (backslash - kOnes) & ~backslash;
  return ((word | control | quote_zero | backslash_zero) & kHighs) != 0;
}

constexpr bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

constexpr bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence of a non-ASCII byte at
// `at`, 0 when there is none: no overlong forms, no encoded surrogates,
// nothing above U+10FFFF.
std::size_t utf8_length(const unsigned char* at, const unsigned char* end) {
  const unsigned char lead = at[0];
  const auto left = static_cast<std::size_t>(end - at);
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return left >= 2 && is_continuation(at[1]) ? 2 : 0;
  if (lead < 0xF0) {
    if (left < 3) return 0;
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return at[1] >= low && at[1] <= high && is_continuation(at[2]) ? 3 : 0;
  }
  if (lead < 0xF5) {
    if (left < 4) return 0;
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return at[1] >= low && at[1] <= high && is_continuation(at[2]) && is_continuation(at[3]) ? 4 : 0;
  }
  return 0;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// from_chars leaves the value alone when it is out of range; strtod in the
// "C" locale (the page's text uses '.' whatever the user's locale) tells an
// overflow, refused, from an underflow, kept as a signed zero or the nearest
// subnormal as nlohmann keeps it.
double out_of_range_double(std::string_view token) {
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string copy(token);
  return ::strtod_l(copy.c_str(), nullptr, c_locale);
}

class Reader {
 public:
  Reader(std::string_view text, int max_depth)
      : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()), max_depth_(max_depth) {}

  std::expected<Json, JsonReadFailure> read() {
    static constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    if (end_ - at_ >= 3 && std::memcmp(at_, kByteOrderMark, 3) == 0) at_ += 3;
    Json root;
    // Open containers, innermost last; a container's children are never
    // added to while a deeper one is open, so the pointers stay valid.
    std::vector<Json*> open;
    Json* slot = &root;  // where the next value goes
    for (;;) {
      if (!token_start()) return refuse();
      const unsigned char c = *at_;
      if (c == '{' || c == '[') {
        if (open.size() >= static_cast<std::size_t>(max_depth_)) return too_deep();
        ++at_;
        *slot = c == '{' ? Json::object() : Json::array();
        open.push_back(slot);
        if (!token_start()) return refuse();
        if (*at_ != (c == '{' ? '}' : ']')) {
          slot = c == '{' ? member_slot(*open.back(), open.size()) : &open.back()->emplace_back();
          if (slot == nullptr) return refuse();
          continue;
        }
        ++at_;
        open.pop_back();
      } else if (!read_scalar(*slot)) {
        return refuse();
      }
      // After a value: the next element, or the end of containers.
      for (slot = nullptr; slot == nullptr;) {
        if (open.empty()) {
          if (token_start()) return refuse();
          return root;
        }
        if (!token_start()) return refuse();
        Json& container = *open.back();
        const unsigned char next = *at_++;
        if (next == ',') {
          slot = container.is_object() ? member_slot(container, open.size()) : &container.emplace_back();
          if (slot == nullptr) return refuse();
        } else if (next == (container.is_object() ? '}' : ']')) {
          open.pop_back();
        } else {
          return refuse();
        }
      }
    }
  }

 private:
  // Skips whitespace; false when the text ends there. A NUL byte ends it
  // too, as it does for nlohmann (whatever follows is never read).
  bool token_start() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    return at_ != end_ && *at_ != '\0';
  }

  std::unexpected<JsonReadFailure> refuse() const { return std::unexpected(JsonReadFailure{}); }
  std::unexpected<JsonReadFailure> too_deep() { return std::unexpected(JsonReadFailure{JsonReadError::too_deep, member_}); }

  // Reads `"key" :` and returns the slot of that member (a duplicate key's
  // earlier value is dropped), nullptr when the text is no such thing.
  Json* member_slot(Json& object, std::size_t depth) {
    if (!token_start() || *at_ != '"') return nullptr;
    std::string key;
    if (!read_string(key)) return nullptr;
    if (depth == 1) member_ = key;
    if (!token_start() || *at_ != ':') return nullptr;
    ++at_;
    auto [it, inserted] = object.get_ref<Json::object_t&>().insert_or_assign(std::move(key), Json());
    return &it->second;
  }

  bool read_scalar(Json& into) {
    switch (*at_) {
      case '"': {
        into = Json::string_t();
        return read_string(into.get_ref<Json::string_t&>());
      }
      case 't':
        into = true;
        return literal("true");
      case 'f':
        into = false;
        return literal("false");
      case 'n':
        into = nullptr;
        return literal("null");
      default:
        return read_number(into);
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

  void skip_digits() {
    while (at_ != end_ && is_digit(*at_)) ++at_;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool read_number(Json& into) {
    const unsigned char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    if (*at_++ != '0') skip_digits();
    bool integral = true;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      skip_digits();
      integral = false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      skip_digits();
      integral = false;
    }
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(at_);
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          into = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          into = value;
          return true;
        }
      }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
      value = out_of_range_double(std::string_view(first, static_cast<std::size_t>(last - first)));
    } else if (error != std::errc() || end != last) {
      return false;
    }
    if (!std::isfinite(value)) return false;
    into = value;
    return true;
  }

  // Reads the string opening at the quote under the cursor into `out`.
  bool read_string(std::string& out) {
    ++at_;
    const unsigned char* run = at_;  // the plain bytes not yet copied start here
    for (;;) {
      while (end_ - at_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at_, sizeof word);
        if (ends_plain_run(word)) break;
        at_ += 8;
      }
      while (at_ != end_ && is_plain(*at_)) ++at_;
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (c == '"') {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
        ++at_;
        return true;
      }
      if (c == '\\') {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
        ++at_;
        if (!read_escape(out)) return false;
        run = at_;
        continue;
      }
      if (c < 0x20) return false;
      // Non-ASCII: valid sequences stay in the run, checked one after another.
      do {
        const std::size_t length = utf8_length(at_, end_);
        if (length == 0) return false;
        at_ += length;
      } while (at_ != end_ && *at_ >= 0x80);
    }
  }

  // The escape after a backslash.
  bool read_escape(std::string& out) {
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate with no high one before it
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  bool hex4(std::uint32_t& code) {
    if (end_ - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = *at_++;
      std::uint32_t digit = 0;
      if (is_digit(c)) {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return false;
      }
      code = code << 4 | digit;
    }
    return true;
  }

  const unsigned char* at_;
  const unsigned char* const end_;
  const int max_depth_;
  std::string member_;  // the outermost object's member last read
};

}  // namespace

std::expected<Json, JsonReadFailure> read_json(std::string_view text, int max_depth) {
  return Reader(text, max_depth).read();
}

}  // namespace fw::detail
