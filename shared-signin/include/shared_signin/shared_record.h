// The shared sign-in record: the web application's user id and the refresh
// token of the session that all of the product's desktop programs of one user
// share. Its JSON form and its rules are a contract between separately
// shipped programs. This file is the value and its JSON only; vault.h stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

// The refresh-token alphabet: every byte is one of A-Z a-z 0-9 + - . / = _ ~.
// True when every byte of `text` is in it (so also for the empty text).
[[nodiscard]] bool is_token_char(std::string_view text) noexcept;

class SharedRecord {
 public:
  // Makes a record from texts that pass the rules, checked in this order:
  // user id 1..64 bytes, user id bytes in A-Z a-z 0-9 - _, refresh token
  // 16..4096 bytes, refresh token bytes in is_token_char. `v` is 1 and
  // `updated_at` is now_ms(). No record when any rule fails.
  // (The shared contract calls this "new"; that word is taken in C++.)
  [[nodiscard]] static std::optional<SharedRecord> make(std::string_view user_id,
                                                        std::string_view refresh_token);

  // Reads a stored text: an object (members in any order, unknown members
  // skipped, any key given twice fails, `updated_at` optional) or an array
  // [v, user_id, refresh_token(, updated_at)], white space around it
  // allowed; `v` an integer 0..255, `updated_at` a signed 64-bit integer.
  // Then `v` must be 1 and the texts must pass the rules of make(). No
  // record when anything fails.
  [[nodiscard]] static std::optional<SharedRecord> from_json(std::string_view text);

  // {"v":1,"user_id":"...","refresh_token":"...","updated_at":N}: compact,
  // members in this order, byte for byte what the other programs write.
  [[nodiscard]] std::string to_json() const;

  [[nodiscard]] std::uint8_t v() const noexcept { return v_; }
  [[nodiscard]] const std::string& user_id() const noexcept { return user_id_; }
  [[nodiscard]] const std::string& refresh_token() const noexcept { return refresh_token_; }
  [[nodiscard]] std::int64_t updated_at() const noexcept { return updated_at_; }

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;

 private:
  SharedRecord(std::string user_id, std::string refresh_token, std::int64_t updated_at)
      : user_id_(std::move(user_id)), refresh_token_(std::move(refresh_token)), updated_at_(updated_at) {}

  std::uint8_t v_ = 1;
  std::string user_id_;
  std::string refresh_token_;
  std::int64_t updated_at_ = 0;
};

}  // namespace signin
