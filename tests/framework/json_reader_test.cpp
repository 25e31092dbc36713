// The framework's JSON reader against nlohmann's own answer for the same
// text: each case says whether the text is JSON, nlohmann must agree, and the
// reader must give the same value (same kinds, bit-equal doubles) or refuse
// it alike, naming the same member when it nests too deep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "call_args.h"
#include "json_reader.h"
#include "json_reference.h"

namespace {

using namespace std::string_literals;
using fw::detail::JsonReadError;

enum class Expect { json, not_json, too_deep };

struct Case {
  std::string text;
  Expect expect;
  std::string member = "";  // too_deep: the member named
};

std::string arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string objects(int levels, std::string_view key) {
  std::string out;
  for (int i = 0; i < levels; ++i) out += "{\"" + std::string(key) + "\":";
  return out + "1" + std::string(levels, '}');
}

std::vector<Case> cases() {
  const Expect json = Expect::json, no = Expect::not_json, deep = Expect::too_deep;
  return {
      // Numbers: non-negative integers are u64, negative ones i64, the rest
      // (and integers out of range) doubles; a double out of range is refused.
      {"0", json}, {"-0", json}, {"-0.0", json}, {"7", json}, {"-12", json}, {"0e0", json},
      {"-9223372036854775808", json}, {"-9223372036854775809", json},
      {"18446744073709551615", json}, {"18446744073709551616", json},
      {"123456789012345678901234567890", json}, {"1.5e-3", json}, {"1E+2", json}, {"1e-2", json},
      {"0.1", json}, {"2.2250738585072011e-308", json}, {"4e-320", json}, {"1e-400", json}, {"-1e-400", json},
      {"2.4703282292062327e-324", json}, {"2.4703282292062328e-324", json}, {"-5e-324", json},
      {"1.7976931348623157e308", json}, {"1.7976931348623159e308", no}, {"1e400", no}, {"-1e400", no},
      {"0." + std::string(400, '0') + "1e400", json}, {std::string(400, '9') + ".5", no},
      {"01", no}, {"-01", no}, {"00", no}, {"1.", no}, {".5", no}, {"+1", no}, {"-", no}, {"--1", no},
      {"1e", no}, {"1e+", no}, {"1.5e", no}, {"1.e5", no}, {"-a", no}, {"0x1", no}, {"Infinity", no}, {"NaN", no},
      // Strings: escapes, \u escapes with surrogate pairs, strict UTF-8.
      {R"("")", json}, {R"("\"\\\/\b\f\n\r\t")", json}, {R"("\u0000")", json}, {R"("a\u00e9\u20AC b")", json},
      {R"("\ud83d\ude00")", json}, {R"("\uD83D\uDE00x")", json}, {R"("\ud83d")", no}, {R"("\ud83d\u0041")", no},
      {R"("\ud83d\ud83d")", no}, {R"("\ude00")", no}, {R"("\ud83d)", no}, {R"("\ud83d\")", no}, {R"("\u12")", no},
      {R"("\u00g0")", no}, {R"("\x41")", no}, {R"("\U0041")", no}, {R"("\)", no}, {R"("abc)", no}, {R"(")", no},
      {"\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"", json}, {"\"\x7f\"", json},
      {"\"\x80\"", no}, {"\"\xbf\"", no}, {"\"\xc0\x80\"", no}, {"\"\xc1\xbf\"", no}, {"\"\xc3\"", no},
      {"\"\xc3\x28\"", no}, {"\"\xe0\x80\x80\"", no}, {"\"\xe0\x9f\xbf\"", no}, {"\"\xed\xa0\x80\"", no},
      {"\"\xed\xbf\xbf\"", no}, {"\"\xe2\x82\"", no}, {"\"\xf0\x80\x80\x80\"", no}, {"\"\xf0\x8f\xbf\xbf\"", no},
      {"\"\xf4\x90\x80\x80\"", no}, {"\"\xf5\x80\x80\x80\"", no}, {"\"\xf0\x9f\x98\"", no}, {"\"\xfe\"", no},
      {"\"\xff\"", no}, {"\"\xc3", no}, {"\"a\x01\"", no}, {"\"a\x1f\"", no}, {"\"a\nb\"", no}, {"\"\t\"", no},
      {"\"a\0b\""s, no}, {"\"" + std::string(100, 'a') + "\x80" + std::string(100, 'b') + "\"", no},
      {"\"" + std::string(100, 'a') + "\\n" + std::string(13, 'b') + "\xc3\xa9\"", json},
      {"\"" + std::string(20, 'a') + "\x01" + std::string(20, 'b') + "\"", no},
      {"\"" + std::string(20, 'a') + "\x1f" + std::string(20, 'b') + "\"", no},
      {"\"" + std::string(20, 'a') + "\x7f" + std::string(20, 'b') + "\"", json},
      // Literals and structure.
      {"true", json}, {"false", json}, {"null", json}, {"nul", no}, {"nulll", no}, {"True", no}, {"t", no},
      {"[]", json}, {"{}", json}, {R"([1,"a",{"b":[null]}])", json}, {"[1,]", no}, {"[,1]", no}, {"[1 2]", no},
      {R"({"a"})", no}, {R"({"a":})", no}, {"{,}", no}, {R"({"a":1,})", no}, {"{1:2}", no}, {R"({"a" 1})", no},
      {"[", no}, {"{", no}, {"]", no}, {R"({"a":1])", no}, {"[1}", no}, {"{'a':1}", no},
      // Whitespace is space, tab, line feed and carriage return only.
      {" \t\n\r[ 1 ,\t2\n]\r ", json}, {"\f1", no}, {"1\f", no}, {"\v1", no}, {"\xc2\xa0" "1", no},
      {"1\xc2\xa0", no}, {"", no}, {" \n", no},
      // After the value only whitespace, where a NUL byte ends the text.
      {"1 2", no}, {"{}x", no}, {"[] ]", no}, {"1,", no}, {R"("a""b")", no}, {"1\0x"s, json}, {"[1] \0]"s, json},
      {"\0"s, no}, {"[1,\0"s, no}, {"tr\0ue"s, no},
      // A byte order mark may open the text, and only open it.
      {"\xef\xbb\xbf{}", json}, {" \xef\xbb\xbf{}", no}, {"\xef\xbb\xbf", no}, {"\xef\xbb", no},
      {"[\xef\xbb\xbf]", no},
      // Of duplicate keys the last value stays.
      {R"({"a":1,"a":[2]})", json}, {R"({"b":1,"a":2,"b":{"c":3}})", json}, {R"({"":1,"":2})", json},
      // Nesting: 256 levels, and the member of the outermost object named.
      {arrays(256), json}, {arrays(257), deep, ""}, {objects(256, "k"), json}, {objects(257, "k"), deep, "k"},
      {R"({"x":1,"payload":)" + arrays(256) + "}", deep, "payload"},
      {R"({"payload":)" + arrays(255) + "}", json},
      {R"({"a":"b","c":[{"d":)" + arrays(300), deep, "c"},
      {"[{\"a\":" + arrays(300), deep, ""}, {std::string(257, '[') + "x", deep, ""},
      {R"({"a":[01,)" + arrays(300) + "]}", no}, {R"({"\u00e9":)" + arrays(300), deep, "\xc3\xa9"},
  };
}

TEST(JsonReader, AgreesWithNlohmannOnEveryCase) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 60)));
    const auto reference = fw::json_reference::nlohmann_read(c.text, fw::detail::kMaxArgsDepth);
    const auto ours = fw::detail::read_json(c.text, fw::detail::kMaxArgsDepth);
    const Expect seen = reference ? Expect::json
                        : reference.error().error == JsonReadError::too_deep ? Expect::too_deep
                                                                             : Expect::not_json;
    ASSERT_EQ(seen, c.expect) << "nlohmann answers otherwise than the case says";
    if (!reference) {
      EXPECT_EQ(reference.error().member, c.member);
    }
    EXPECT_TRUE(fw::json_reference::same_answer(ours, reference))
        << (ours ? ours->dump(-1, '?', true).substr(0, 80) : "refused: " + ours.error().member);
  }
}

// Integers keep nlohmann's kinds, which Json's == alone would not tell apart.
TEST(JsonReader, NumberKinds) {
  using Kind = fw::Json::value_t;
  const std::pair<std::string, Kind> kinds[] = {
      {"0", Kind::number_unsigned}, {"-0", Kind::number_integer}, {"18446744073709551615", Kind::number_unsigned},
      {"-9223372036854775808", Kind::number_integer}, {"18446744073709551616", Kind::number_float},
      {"1e2", Kind::number_float}, {"-0.0", Kind::number_float},
  };
  for (const auto& [text, kind] : kinds) {
    auto read = fw::detail::read_json(text, 4);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->type(), kind) << text;
  }
  EXPECT_TRUE(std::signbit(fw::detail::read_json("-1e-400", 4)->get<double>()));
}

// A string of an update chunk's size, with runs of every kind between its
// escapes, comes back whole.
TEST(JsonReader, LongStringsWithEscapesAndUtf8) {
  std::string expected, text = "{\"chunk\":\"";
  for (int i = 0; i < 20000; ++i) {
    const std::string plain(static_cast<std::size_t>(i % 37), static_cast<char>('A' + i % 26));
    expected += plain + "\n\xd8\xa7\"";
    text += plain + "\\n\xd8\xa7\\\"";
  }
  text += "\"}";
  auto read = fw::detail::read_json(text, 4);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["chunk"].get_ref<const std::string&>(), expected);
}

}  // namespace
