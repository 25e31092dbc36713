// The shared record's rules, its exact JSON form, and the strict reader of
// stored texts that other programs may have written.
#include "shared_signin/shared_record.h"

#include <gtest/gtest.h>

#include <string>

#include "shared_signin/clock.h"

namespace {

using signin::SharedRecord;

// Checks the two ways to get a SharedRecord: make, which takes a user id and a token and stamps
// version and time, and from_json, which reads stored text. Both are driven by tables of named
// rows and must apply the same limits to the fields. A round trip through to_json ties them
// together, and is_token_char is tested alone at the end. The token below has the shortest length
// allowed, so dropping one byte from it makes an invalid record.
const std::string kToken = "abcdefghijklmnop";  // 16 bytes

// One pair of arguments for make and whether a record may come of it. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores and must be unique in its
// table.
struct MakeCase {
  const char* name;
  std::string user_id;
  std::string token;
  bool valid;
};

class SharedRecordMake : public testing::TestWithParam<MakeCase> {};

TEST_P(SharedRecordMake, FollowsTheRules) {
  const auto& c = GetParam();
  EXPECT_EQ(SharedRecord::make(c.user_id, c.token).has_value(), c.valid);
}

// The rows sit on both sides of each limit: 1 to 64 bytes for the user id, 16 to 4096 for the
// token. Tokens with a forbidden character are 17 bytes long, so only the character can be what
// refuses them. In "AZaz09+-./=_~xyz" the closing xyz just fills the 13 characters up to 16.
INSTANTIATE_TEST_SUITE_P(
    Rules, SharedRecordMake,
    testing::Values(MakeCase{"user_id_64", std::string(63, 'a') + "9", kToken, true},
                    MakeCase{"user_id_all_kinds", "Az09-_", kToken, true},
                    MakeCase{"user_id_65", std::string(65, 'a'), kToken, false},
                    MakeCase{"user_id_empty", "", kToken, false},
                    MakeCase{"user_id_dot", "a.b", kToken, false},
                    MakeCase{"user_id_at", "a@b", kToken, false},
                    MakeCase{"user_id_non_ascii", "\xc3\xa9", kToken, false},
                    MakeCase{"token_16", "u", kToken, true},
                    MakeCase{"token_4096", "u", std::string(4096, 'A'), true},
                    MakeCase{"token_every_allowed_char", "u", "AZaz09+-./=_~xyz", true},
                    MakeCase{"token_15", "u", std::string(15, 'A'), false},
                    MakeCase{"token_4097", "u", std::string(4097, 'A'), false},
                    MakeCase{"token_blank", "u", "abcdefgh ijklmnop", false},
                    MakeCase{"token_percent", "u", "abcdefgh%ijklmnop", false},
                    MakeCase{"token_non_ascii", "u", "abcdefgh\xc3\xa9ijklmno", false},
                    MakeCase{"token_quote", "u", "abcdefgh\"ijklmnop", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The stamp can't be known ahead, so the clock is read before and after make and updated_at must
// lie between the two, ends included.
TEST(SharedRecord, MakeStampsVersionAndTime) {
  const auto before = signin::now_ms();
  const auto record = SharedRecord::make("u1", kToken);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->v(), 1);
  EXPECT_EQ(record->user_id(), "u1");
  EXPECT_EQ(record->refresh_token(), kToken);
  EXPECT_GE(record->updated_at(), before);
  EXPECT_LE(record->updated_at(), signin::now_ms());
}

TEST(SharedRecord, ToJsonIsCompactInFieldOrderAndReadsBack) {
  const auto record = SharedRecord::make("u1", kToken);
  ASSERT_TRUE(record);
  // The time is taken from the record because make stamped it. Everything else is spelled out, so
  // a changed field order or an added space fails the comparison.
  const std::string expected = R"({"v":1,"user_id":"u1","refresh_token":")" + kToken +
                               R"(","updated_at":)" + std::to_string(record->updated_at()) + "}";
  EXPECT_EQ(record->to_json(), expected);
  EXPECT_EQ(SharedRecord::from_json(record->to_json()), record);
}

// One stored text, whether from_json accepts it, and the time an accepted one must carry.
struct ReadCase {
  const char* name;
  // Held as std::string, not as a C string, because two rows contain a NUL byte that would
  // otherwise cut the text short.
  std::string text;
  bool valid;
  // Zero is also what the reader gives when the text has no updated_at, so accepted rows without
  // that member can rely on the default. Refused rows never have it compared.
  std::int64_t updated_at = 0;
};

class SharedRecordRead : public testing::TestWithParam<ReadCase> {};

// Accepted rows must all yield user "u1" and kToken, however they are written; only updated_at
// differs from row to row. A new valid row has to keep to that.
TEST_P(SharedRecordRead, AcceptsExactlyTheContract) {
  const auto& c = GetParam();
  const auto record = SharedRecord::from_json(c.text);
  ASSERT_EQ(record.has_value(), c.valid) << c.text;
  if (!record) return;
  EXPECT_EQ(record->user_id(), "u1");
  EXPECT_EQ(record->refresh_token(), kToken);
  EXPECT_EQ(record->updated_at(), c.updated_at);
}

// A short name to keep the rows below readable. It copies kToken during start-up, so it has to
// stay below it: objects in one source file are initialised in order of definition.
const std::string T = kToken;

INSTANTIATE_TEST_SUITE_P(
    StoredTexts, SharedRecordRead,
    testing::Values(
        ReadCase{"canonical", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"(","updated_at":5})", true, 5},
        ReadCase{"other_order", R"({"updated_at":5,"refresh_token":")" + T + R"(","user_id":"u1","v":1})", true, 5},
        ReadCase{"white_space_around_and_inside",
                 " \t\r\n{ \"v\" : 1 ,\n\"user_id\":\"u1\", \"refresh_token\":\"" + T + "\" } \n", true, 0},
        ReadCase{"extra_members_of_any_kind",
                 R"({"x":{"v":2,"deep":[[{"a":null}]]},"v":1,"y":[1,"s"],"user_id":"u1","z":1.5,"refresh_token":")" +
                     T + R"(","w":null})",
                 true, 0},
        ReadCase{"no_updated_at", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"("})", true, 0},
        ReadCase{"negative_updated_at", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"(","updated_at":-7})",
                 true, -7},
        ReadCase{"largest_updated_at",
                 R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"(","updated_at":9223372036854775807})", true,
                 INT64_MAX},
        ReadCase{"escapes_decoded", R"({"v":1,"user_id":"\u0075\u0031","refresh_token":")" + T + R"("})", true, 0},
        ReadCase{"array_of_three", R"([1,"u1",")" + T + R"("])", true, 0},
        ReadCase{"array_of_four", R"([1,"u1",")" + T + R"(",9])", true, 9},
        // Refused.
        ReadCase{"not_json", "hello", false},
        ReadCase{"empty", "", false},
        ReadCase{"trailing_text", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"("} x)", false},
        ReadCase{"two_values", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"("} {})", false},
        ReadCase{"no_v", R"({"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"no_user_id", R"({"v":1,"refresh_token":")" + T + R"("})", false},
        ReadCase{"no_refresh_token", R"({"v":1,"user_id":"u1"})", false},
        ReadCase{"v_2", R"({"v":2,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"v_0", R"({"v":0,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"v_256", R"({"v":256,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"v_negative", R"({"v":-1,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"v_string", R"({"v":"1","user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"v_float", R"({"v":1.0,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"v_null", R"({"v":null,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"user_id_number", R"({"v":1,"user_id":1,"refresh_token":")" + T + R"("})", false},
        ReadCase{"user_id_object", R"({"v":1,"user_id":{},"refresh_token":")" + T + R"("})", false},
        ReadCase{"updated_at_string", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"(","updated_at":"5"})",
                 false},
        ReadCase{"updated_at_too_big",
                 R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"(","updated_at":9223372036854775808})", false},
        ReadCase{"updated_at_float", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"(","updated_at":1.5})",
                 false},
        ReadCase{"duplicate_known_key", R"({"v":1,"v":1,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"duplicate_unknown_key", R"({"x":1,"x":2,"v":1,"user_id":"u1","refresh_token":")" + T + R"("})",
                 false},
        ReadCase{"keys_are_case_sensitive", R"({"V":1,"user_id":"u1","refresh_token":")" + T + R"("})", false},
        ReadCase{"token_15_bytes", R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmno"})", false},
        ReadCase{"user_id_with_dot", R"({"v":1,"user_id":"u.1","refresh_token":")" + T + R"("})", false},
        ReadCase{"array_of_two", R"([1,"u1"])", false},
        ReadCase{"array_of_five", R"([1,"u1",")" + T + R"(",9,0])", false},
        ReadCase{"array_wrong_order", R"(["u1",1,")" + T + R"("])", false},
        ReadCase{"array_nested_element", R"([1,"u1",")" + T + R"(",[9]])", false},
        ReadCase{"top_level_string", R"("u1")", false},
        ReadCase{"top_level_null", "null", false},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{\"v\":1,\"user_id\":\"u1\",\"refresh_token\":\"" + T + "\"}", false},
        // A NUL byte is no end of the text: what follows it still counts.
        ReadCase{"nul_then_junk", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"("})" + std::string("\0junk", 5),
                 false},
        ReadCase{"nul_at_the_end", R"({"v":1,"user_id":"u1","refresh_token":")" + T + R"("})" + std::string(1, '\0'),
                 false},
        ReadCase{"invalid_utf8_in_string", "{\"v\":1,\"user_id\":\"u1\",\"x\":\"\xff\",\"refresh_token\":\"" + T + "\"}",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharedRecord, DeepUnknownMemberIsSkippedWithoutTrouble) {
  // 100000 arrays inside each other. A reader that called itself once per level could run out of
  // stack here, so unknown values must be skipped without such recursion.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(SharedRecord::from_json(R"({"x":)" + deep + R"(,"v":1,"user_id":"u1","refresh_token":")" + T + R"("})"));
}

TEST(SharedRecord, TokenAlphabet) {
  EXPECT_TRUE(signin::is_token_char("AZaz09+-./=_~"));
  // Empty text passes because it has no forbidden character. The minimum length is a separate
  // rule, which the token_15 row of make covers.
  EXPECT_TRUE(signin::is_token_char(""));
  // These are all the printable ASCII characters outside the alphabet, then DEL and one byte above
  // ASCII. Each is tested alone so that one refused character can't hide another that is let
  // through, and a failure prints its number because some have no visible form.
  for (const char c : std::string(" %!\"#$&'()*,:;<>?@[\\]^`{|}\x7f\x80"))
    EXPECT_FALSE(signin::is_token_char(std::string(1, c))) << int(c);
}

}  // namespace
