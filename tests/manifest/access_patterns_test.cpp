// Label and URL patterns of access rules: compiling and matching.
#include <gtest/gtest.h>

#include <framework/access.h>
#include <weburl/url.h>

namespace {

// One pattern tried on one label. The label is plain text, not a pattern, so a star in it would
// have no special meaning.
struct LabelCase {
  const char* pattern;
  const char* label;
  bool matches;
};

class LabelPatternTest : public testing::TestWithParam<LabelCase> {};

// The pattern has to cover the label from first to last character; a match on part of it does not
// count, which is why "main" rejects both "main2" and "mai".
TEST_P(LabelPatternTest, MatchesWholeLabel) {
  const auto& c = GetParam();
  EXPECT_EQ(fw::LabelPattern(c.pattern).matches(c.label), c.matches)
      << "pattern `" << c.pattern << "`, label `" << c.label << "`";
}

// A star stands for any run of characters, the empty one included, and the pieces between stars
// must appear in order without overlapping. "a*b*c" takes "aXbYbZc" with "X" and "YbZ" under the
// stars, but not "acb", where no "c" follows the "b". "a*a" needs two letters, so a single "a"
// cannot serve as both ends. An empty pattern matches only the empty label.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPatternTest,
    testing::Values(LabelCase{"main", "main", true}, LabelCase{"main", "Main", false},
                    LabelCase{"main", "main2", false}, LabelCase{"main", "mai", false},
                    LabelCase{"main", "", false}, LabelCase{"velko-battle-*", "velko-battle-", true},
                    LabelCase{"velko-battle-*", "velko-battle-7/x", true},
                    LabelCase{"velko-battle-*", "velko-battle", false},
                    LabelCase{"velko-battle-*", "xvelko-battle-1", false},
                    LabelCase{"*", "", true}, LabelCase{"**", "anything", true},
                    LabelCase{"", "", true}, LabelCase{"", "a", false},
                    LabelCase{"*-end", "x-end", true}, LabelCase{"*-end", "x-ends", false},
                    LabelCase{"a*b*c", "abc", true}, LabelCase{"a*b*c", "aXbYbZc", true},
                    LabelCase{"a*b*c", "acb", false}, LabelCase{"a*a", "a", false},
                    LabelCase{"a*a", "aa", true}, LabelCase{"*ab*", "xaby", true},
                    LabelCase{"*ab*", "ba", false}));

// The address is raw text that need not be a valid URL; "null" and the empty string must give
// false, not an error.
struct UrlCase {
  const char* pattern;
  const char* address;
  bool matches;
};

class UrlPatternTest : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlPatternTest, MatchesParsedAddress) {
  const auto& c = GetParam();
  const auto pattern = fw::UrlPattern::compile(c.pattern);
  // Ends the case before the pattern is dereferenced, and prints the compiler's reason.
  ASSERT_TRUE(pattern) << pattern.error();
  // The conversion names the overload that takes text and parses it; another takes an address
  // already parsed.
  EXPECT_EQ(pattern->matches(std::string_view(c.address)), c.matches)
      << "pattern `" << c.pattern << "`, address `" << c.address << "`";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternTest,
    testing::Values(
        // A bare host: any path, query and fragment, the default port only.
        UrlCase{"https://app.example.com", "https://app.example.com", true},
        UrlCase{"https://app.example.com", "https://app.example.com/a/b?c=d#e", true},
        UrlCase{"https://app.example.com", "https://app.example.com:443/", true},
        UrlCase{"https://app.example.com", "https://app.example.com:8443/", false},
        UrlCase{"https://app.example.com", "http://app.example.com/", false},
        UrlCase{"https://app.example.com", "wss://app.example.com/", false},
        UrlCase{"https://app.example.com", "https://APP.Example.COM/", true},
        UrlCase{"https://app.example.com", "https://app.example.com./", false},
        UrlCase{"https://app.example.com", "https://user:pw@app.example.com/", true},
        UrlCase{"https://app.example.com", "https://app.example.com.evil.org/", false},
        UrlCase{"https://app.example.com", "null", false},
        UrlCase{"https://app.example.com", "", false},
        UrlCase{"https://APP.example.com/", "https://app.example.com/x", true},
        // A star in the host runs over dots but needs the dot before the domain.
        UrlCase{"https://*.example.com", "https://a.example.com/", true},
        UrlCase{"https://*.example.com", "https://a.b.c.example.com/", true},
        UrlCase{"https://*.example.com", "https://example.com/", false},
        UrlCase{"https://*.example.com", "https://badexample.com/", false},
        UrlCase{"https://*.example.com", "https://a.example.com.evil.org/", false},
        // Ports written in the pattern.
        UrlCase{"https://h.test:8443", "https://h.test:8443/", true},
        UrlCase{"https://h.test:8443", "https://h.test/", false},
        UrlCase{"https://h.test:443", "https://h.test/", true},
        UrlCase{"https://h.test:*", "https://h.test:1/", true},
        // Paths, queries and fragments written in the pattern.
        UrlCase{"https://h.test/app/*", "https://h.test/app/computers", true},
        UrlCase{"https://h.test/app/*", "https://h.test/other", false},
        UrlCase{"https://h.test/app", "https://h.test/app?x", true},
        UrlCase{"https://h.test/app", "https://h.test/app/x", false},
        UrlCase{"https://h.test/?a=1", "https://h.test/x?a=1", true},
        UrlCase{"https://h.test/?a=1", "https://h.test/x?a=2", false},
        UrlCase{"https://h.test#top", "https://h.test/#top", true},
        UrlCase{"https://h.test#top", "https://h.test/", false},
        // IPv6 and IPv4 hosts.
        UrlCase{"https://[::1]", "https://[0:0::1]/", true},
        UrlCase{"https://127.0.0.1:8443", "https://127.0.0.1:8443/", true}));

// Compiling must fail instead of yielding a pattern that would match something other than what its
// text suggests. The inputs cover an absent scheme or host, user details, groups and named parts,
// a backslash, a space, a host outside ASCII, and ports that are not numbers or exceed 65535.
TEST(UrlPatternCompile, RefusesWhatItCannotMatchFaithfully) {
  for (const char* text : {"app.example.com", "://host", "https://", "https://:443",
                           "https://user@host", "https://h/(a|b)", "https://:name.test",
                           "https://h{.test}", "https://h.test/:id", "https://h.test/?q=:v",
                           "https://h.test:99999", "https://h.test:x",
                           "https://a b", "https://h.t\xc3\xa9st", "https://h\\.test"}) {
    const auto pattern = fw::UrlPattern::compile(text);
    EXPECT_FALSE(pattern) << text;
    if (!pattern) {
      // The message has to quote the offending pattern, so that a bad entry can be found among
      // many.
      EXPECT_NE(pattern.error().find(text), std::string::npos) << pattern.error();
    }
  }
}

// text() gives back the spelling as written, capital "E" included, although hosts are matched
// without regard to case. The table tests compare rules by this text.
TEST(UrlPatternCompile, KeepsText) {
  const auto pattern = fw::UrlPattern::compile("https://*.Example.com");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->text(), "https://*.Example.com");
}

TEST(UrlPatternMatch, ParsedAndTextFormsAgree) {
  const auto pattern = fw::UrlPattern::compile("https://*.example.com");
  ASSERT_TRUE(pattern);
  const auto address = weburl::parse("https://x.example.com/p");
  ASSERT_TRUE(address);
  // A caller that has already parsed the address must get the same answer as one that passes the
  // text.
  EXPECT_TRUE(pattern->matches(*address));
  EXPECT_TRUE(pattern->matches(std::string_view("https://x.example.com/p")));
}

}  // namespace
