// Any bytes give a URL or a failure: no crash, no hang, and what parses
// serializes to a URL that parses back to itself.
#include <gtest/gtest.h>
#include <weburl/url.h>

#include <random>
#include <string>

namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The serialization is a fixed point of parsing.
void expect_round_trip(const weburl::url& url, const std::string& input) {
  const std::string href = url.href();
  const auto again = weburl::parse(href);
  ASSERT_TRUE(again.has_value()) << "href " << href << " of input " << input << " does not parse";
  EXPECT_EQ(again->href(), href) << "input " << input;
}

TEST(Robustness, RandomBytesParseOrFailAndRoundTrip) {
  // Mostly characters the parser gives meaning to, with some arbitrary bytes.
  const std::string alphabet = ":/\\?#@[]%.!$&'()*+,;=-_~ \t\n\x01\x7f azAZ09xX|^`{}\"<>";
  std::mt19937 random(20240601);
  const auto base = weburl::parse("https://user:pw@example.com:8080/dir/file?query#frag");
  const auto file_base = weburl::parse("file:///C:/dir/file");
  const auto opaque_base = weburl::parse("sc:opaque?q");
  ASSERT_TRUE(base && file_base && opaque_base);
  const std::string prefixes[] = {"", "http://", "https:", "file:", "sc:", "sc://", "blob:", "//"};
  for (int round = 0; round < 30000; ++round) {
    std::string input = prefixes[random() % std::size(prefixes)];
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      if (random() % 8 == 0) {
        input.push_back(static_cast<char>(random() % 256));
      } else {
        input.push_back(alphabet[random() % alphabet.size()]);
      }
    }
    for (const weburl::url* b : {static_cast<const weburl::url*>(nullptr), &*base, &*file_base,
                                 &*opaque_base}) {
      const auto url = weburl::parse(input, b);
      if (url) {
        expect_round_trip(*url, input);
        (void)url->origin();
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
}

struct utf8_case {
  const char* input;
  const char* href;  // nullptr: failure
};

// Invalid UTF-8 reads as the Encoding Standard's decoder reads it: each
// maximal invalid subpart becomes one U+FFFD.
TEST(Robustness, InvalidUtf8IsReplaced) {
  const utf8_case cases[] = {
      {"http://a/\xFF", "http://a/%EF%BF%BD"},
      {"http://a/\xC3", "http://a/%EF%BF%BD"},
      {"http://a/\xC3\xA9", "http://a/%C3%A9"},
      {"http://a/\xE2\x82", "http://a/%EF%BF%BD"},                               // truncated
      {"http://a/\xE0\x80\x80", "http://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},         // overlong
      {"http://a/\xED\xA0\x80", "http://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},         // surrogate
      {"http://a/\xF4\x90\x80\x80", "http://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://a/\xF0\x9F\x98x", "http://a/%EF%BF%BDx"},
      // Decoding comes before tab removal: the tab splits the sequence.
      {"http://a/\xC3\t\xA9", "http://a/%EF%BF%BD%EF%BF%BD"},
      {"http://a/?\xFE#\xFE", "http://a/?%EF%BF%BD#%EF%BF%BD"},
      {"sc:\x80", "sc:%EF%BF%BD"},
      {"sc://\x80/", "sc://%EF%BF%BD/"},
      {"http://u\xFF@a/", "http://u%EF%BF%BD@a/"},
      {"http://\xFF/", nullptr},  // U+FFFD is not allowed in a domain
      {"http://%FF/", nullptr},
      {"\xFFhttp://a/", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = weburl::parse(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.has_value()) << c.input;
    } else {
      ASSERT_TRUE(url.has_value()) << c.input;
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

TEST(Robustness, EmbeddedNulBytes) {
  // A trailing NUL is a C0 control and is stripped like a space.
  const std::string input("http://a/\0b?\0#\0x\0", 17);
  const auto url = weburl::parse(input);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "http://a/%00b?%00#%00x");
  EXPECT_FALSE(weburl::parse(std::string("http://a\0b/", 11)).has_value());
}

struct huge_case {
  const char* name;
  std::string input;
  bool parses;
};

// Megabyte inputs of every shape finish (no timing asserted; the test's
// timeout catches a hang) with the right answer.
TEST(Robustness, MegabyteInputsFinish) {
  constexpr std::size_t kMiB = 1 << 20;
  const huge_case cases[] = {
      {"path", "http://a/" + repeat("b", kMiB), true},
      {"segments", "http://a/" + repeat("b/", kMiB / 2), true},
      {"double dots", "http://a/" + repeat("../", kMiB / 3), true},
      {"ascii host", "http://" + repeat("a", kMiB), true},
      {"ascii labels", "http://" + repeat("a.", kMiB / 2), true},
      {"unicode labels", "http://" + repeat("\xC3\xA9.", kMiB / 3), false},
      {"combining marks", "http://a" + repeat("\xCC\x81\xCC\x96", kMiB / 4), false},
      {"punycode label", "http://\xC3\x9F.xn--" + repeat("ba", kMiB / 2), false},
      {"percent-encoded host", "http://" + repeat("%C3%A9", kMiB / 6), false},
      {"at signs", "http://" + repeat("@", kMiB) + "a", true},
      {"userinfo", "http://" + repeat("u:", kMiB / 2) + "@a", true},
      {"port digits", "http://a:" + repeat("0", kMiB), true},
      {"ipv4 digits", "http://" + repeat("1", kMiB), false},
      {"ipv4 hex", "http://0x" + repeat("0", kMiB) + "1", true},
      {"ipv6", "http://[" + repeat("1:", kMiB / 2) + "]", false},
      {"opaque path", "sc:" + repeat("b ", kMiB / 2), true},
      {"query", "http://a/?" + repeat("\xC3\xA9", kMiB / 2), true},
      {"fragment", "http://a/#" + repeat("\"", kMiB), true},
      {"drive letters", "file:///" + repeat("C:/", kMiB / 3), true},
      {"backslashes", "http:" + repeat("\\", kMiB), false},
      {"whitespace", repeat(" ", kMiB) + "http://a" + repeat("\t", kMiB), true},
      {"invalid utf-8", "http://a/" + repeat("\xFF\xC3", kMiB / 2), true},
  };
  for (const auto& c : cases) {
    const auto url = weburl::parse(c.input);
    EXPECT_EQ(url.has_value(), c.parses) << c.name;
  }
}

TEST(Robustness, HugeRelativeAgainstHugeBase) {
  const auto base = weburl::parse("http://a/" + repeat("b/", 100000));
  ASSERT_TRUE(base.has_value());
  const auto url = weburl::parse(repeat("../", 100000) + "c", &*base);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "http://a/c");
}

}  // namespace
