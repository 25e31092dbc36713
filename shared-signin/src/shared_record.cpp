/*
 * Turns the shared sign-in record into JSON text and back, letting no record out that breaks the
 * length and character rules. Creation and parsing both end in the same rule check. Parsing feeds
 * the text to a streaming reader that takes an object or a positional array, collects the known
 * fields and stops at the first thing it refuses; only a finished value with the three required
 * fields can become a record. Writing relies on the rules, since it puts both texts between quotes
 * unescaped.
 */
#include "shared_signin/shared_record.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <set>
#include <utility>

#include "json_text.h"
#include "shared_signin/clock.h"

namespace signin {
namespace {

bool is_user_id_byte(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_token_byte(unsigned char c) noexcept {
  switch (c) {
    case '+': case '-': case '.': case '/': case '=': case '_': case '~':
      return true;
    default:
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  }
}

// Lengths are in bytes with both ends included: 1 to 64 for the user id, 16 to 4096 for the token.
// Widening either character set to a quote, backslash or control byte would break to_json, which
// does no escaping.
bool passes_rules(std::string_view user_id, std::string_view refresh_token) noexcept {
  if (user_id.empty() || user_id.size() > 64) return false;
  for (const char c : user_id)
    if (!is_user_id_byte(static_cast<unsigned char>(c))) return false;
  if (refresh_token.size() < 16 || refresh_token.size() > 4096) return false;
  return is_token_char(refresh_token);
}

// The strict reader of a stored record, as a SAX consumer so that unknown
// members of any size or depth are skipped without being built.
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The order matters: key() casts an index into its name table to a Field, and take_field() casts
  // an array position, so [1,"ab",token,5] fills the fields in this order.
  enum Field : std::size_t { kV, kUserId, kRefreshToken, kUpdatedAt, kUnknown };

  std::optional<std::int64_t> v;
  std::optional<std::string> user_id;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> updated_at;

  // updated_at is optional, so it is not asked for here; from_json puts 0 in its place.
  [[nodiscard]] bool complete() const { return finished_ && v && user_id && refresh_token; }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t value) override { return integer(value); }
  bool number_unsigned(number_unsigned_t value) override {
    // nlohmann reports non-negative integers here and negative ones in number_integer. A number
    // above the int64 range is treated like a fraction: accepted under an unknown key, refused for
    // a known field.
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return scalar();
    return integer(static_cast<std::int64_t>(value));
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (skipping()) return true;
    if (depth_ == 0) return false;
    const Field field = take_field();
    // An unknown object member is skipped, while in an array this is a fifth element and ends the
    // parse.
    if (field == kUnknown) return !array_;
    if (field == kUserId && !user_id) return user_id.emplace(std::move(value)), true;
    if (field == kRefreshToken && !refresh_token) return refresh_token.emplace(std::move(value)), true;
    return false;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (skipping()) return true;
    // Checked for unknown keys too, but only at the top level, since nested keys return above.
    if (!seen_.insert(name).second) return false;  // a key given twice
    static constexpr std::array<std::string_view, 4> names = {"v", "user_id", "refresh_token", "updated_at"};
    current_ = kUnknown;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (name == names[i]) current_ = static_cast<Field>(i);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  [[nodiscard]] bool skipping() const { return depth_ >= 2; }

  // The field that the value now arriving at depth 1 belongs to.
  Field take_field() {
    // Taking the field also clears the pending key; in an array the position moves on instead.
    if (!array_) return std::exchange(current_, kUnknown);
    const std::size_t index = index_++;
    return index < 4 ? static_cast<Field>(index) : kUnknown;  // a fifth element: unknown, refused by callers
  }

  // Any scalar that is not an integer or a string.
  bool scalar() {
    if (skipping()) return true;
    if (depth_ == 0) return false;
    return take_field() == kUnknown && !array_;
  }

  bool integer(std::int64_t value) {
    if (skipping()) return true;
    if (depth_ == 0) return false;
    const Field field = take_field();
    if (field == kUnknown) return !array_;
    if (field == kV && !v && value >= 0 && value <= 255) return v.emplace(value), true;
    if (field == kUpdatedAt && !updated_at) return updated_at.emplace(value), true;
    return false;
  }

  bool open(bool is_array) {
    if (finished_) return false;
    if (depth_ == 0) {
      array_ = is_array;
      depth_ = 1;
      return true;
    }
    // An unknown member's container raises the depth to 2, where everything is skipped until
    // close() brings it back to 1.
    if (depth_ == 1 && take_field() != kUnknown) return false;  // a known field is never a container
    if (depth_ == 1 && array_) return false;                    // nor is a fifth array element
    ++depth_;
    return true;
  }

  bool close() {
    if (--depth_ > 0) return true;
    finished_ = true;
    // An array must have held three or four elements, the fourth being updated_at.
    return !array_ || index_ == 3 || index_ == 4;
  }

  std::size_t depth_ = 0;
  bool array_ = false;
  bool finished_ = false;
  std::size_t index_ = 0;
  Field current_ = kUnknown;
  std::set<std::string, std::less<>> seen_;
};

}  // namespace

// Empty text passes, so a length rule has to come from the caller, as in passes_rules.
bool is_token_char(std::string_view text) noexcept {
  for (const char c : text)
    if (!is_token_byte(static_cast<unsigned char>(c))) return false;
  return true;
}

std::optional<SharedRecord> SharedRecord::make(std::string_view user_id, std::string_view refresh_token) {
  if (!passes_rules(user_id, refresh_token)) return std::nullopt;
  return SharedRecord(std::string(user_id), std::string(refresh_token), now_ms());
}

std::optional<SharedRecord> SharedRecord::from_json(std::string_view text) {
  // The shared form allows only blank, tab, line feed and carriage return
  // around the value.
  if (detail::reader_would_misread(text)) return std::nullopt;
  RecordReader reader;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!parsed || !reader.complete()) return std::nullopt;
  // The reader lets v be 0 to 255, but only 1 is accepted as a record.
  if (*reader.v != 1 || !passes_rules(*reader.user_id, *reader.refresh_token)) return std::nullopt;
  return SharedRecord(std::move(*reader.user_id), std::move(*reader.refresh_token), reader.updated_at.value_or(0));
}

std::string SharedRecord::to_json() const {
  // The rules leave nothing in either text that JSON would escape, so the
  // texts go in verbatim.
  std::string out;
  out.reserve(64 + user_id_.size() + refresh_token_.size());
  out += R"({"v":)";
  out += std::to_string(v_);
  out += R"(,"user_id":")";
  out += user_id_;
  out += R"(","refresh_token":")";
  out += refresh_token_;
  out += R"(","updated_at":)";
  out += std::to_string(updated_at_);
  out += '}';
  return out;
}

}  // namespace signin
