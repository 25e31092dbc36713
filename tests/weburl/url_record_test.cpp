// The record fields beside the serializations, and domain to ASCII on its own.
#include <gtest/gtest.h>
#include <weburl/url.h>

#include <optional>
#include <string>

namespace {

using weburl::host_kind;

// One input with the record fields expected of it. For query and fragment, std::nullopt means the
// part is absent and "" that its "?" or "#" is there with nothing after it.
struct record_case {
  const char* input;
  const char* scheme;
  host_kind kind;
  std::optional<std::uint16_t> port;
  bool opaque_path;
  bool special;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

TEST(UrlRecord, Fields) {
  const record_case cases[] = {
      {"HTTP://Example.COM:8080/a?", "http", host_kind::domain, 8080, false, true, "", std::nullopt},
      {"https://1.2.3.4:443/#", "https", host_kind::ipv4, std::nullopt, false, true, std::nullopt, ""},
      {"ws://[::1]/", "ws", host_kind::ipv6, std::nullopt, false, true, std::nullopt, std::nullopt},
      {"sc://host:0/", "sc", host_kind::opaque, 0, false, false, std::nullopt, std::nullopt},
      {"sc:///p", "sc", host_kind::empty, std::nullopt, false, false, std::nullopt, std::nullopt},
      {"file:///p?q#f", "file", host_kind::empty, std::nullopt, false, true, "q", "f"},
      {"sc:/p", "sc", host_kind::none, std::nullopt, false, false, std::nullopt, std::nullopt},
      {"mailto:a@b?s", "mailto", host_kind::none, std::nullopt, true, false, "s", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = weburl::parse(c.input);
    // ASSERT, not EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->scheme(), c.scheme) << c.input;
    EXPECT_EQ(url->kind_of_host(), c.kind) << c.input;
    EXPECT_EQ(url->has_host(), c.kind != host_kind::none) << c.input;
    EXPECT_EQ(url->port_number(), c.port) << c.input;
    EXPECT_EQ(url->has_opaque_path(), c.opaque_path) << c.input;
    EXPECT_EQ(url->is_special(), c.special) << c.input;
    EXPECT_EQ(url->query(), c.query) << c.input;
    EXPECT_EQ(url->fragment(), c.fragment) << c.input;
  }
}

TEST(UrlRecord, PathSegmentsAndCredentials) {
  const auto url = weburl::parse("http://u:p@h/a/%7Bb/c/");
  ASSERT_TRUE(url.has_value());
  // The slash at the end yields a last, empty segment, and "%7B" stays encoded.
  EXPECT_EQ(url->path(), (std::vector<std::string>{"a", "%7Bb", "c", ""}));
  EXPECT_TRUE(url->includes_credentials());
  const auto opaque = weburl::parse("sc:x y");
  ASSERT_TRUE(opaque.has_value());
  // An opaque path is not split: it comes back as one element, with its inner space kept.
  EXPECT_EQ(opaque->path(), (std::vector<std::string>{"x y"}));
  EXPECT_FALSE(opaque->includes_credentials());
}

// A domain and its expected ASCII form; std::nullopt means it must be refused.
struct ascii_case {
  std::string domain;
  std::optional<std::string> ascii;
};

TEST(DomainToAscii, Table) {
  // The "B\xC3\xBC" literal is split before "cher.de" because a hex escape takes every hex digit
  // that follows, and "c" is one. Sharp s becomes "xn--zca" and not "ss" because processing is
  // nontransitional. The 300-letter row is longer than DNS allows for a label or a name, yet
  // passes, as lengths are not checked.
  const ascii_case cases[] = {
      {"Example.COM", "example.com"},
      {"B\xC3\xBC" "cher.de", "xn--bcher-kva.de"},
      {"xn--a", "xn--a"},  // ASCII is only lower-cased
      {"\xC3\x9F", "xn--zca"},
      {"a..b.", "a..b."},  // no DNS length or empty-label checks
      {"", std::nullopt},
      {"\xC2\xAD", std::nullopt},  // maps to nothing: empty
      {"a b", std::nullopt},
      {"a%b", std::nullopt},
      {"a\x7f", std::nullopt},
      {"\xEF\xBC\x85", std::nullopt},  // fullwidth % maps to %
      {"\xFF", std::nullopt},          // invalid UTF-8: U+FFFD
      {std::string(300, 'a'), std::string(300, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(weburl::domain_to_ascii(c.domain), c.ascii) << c.domain;
  }
}

TEST(DomainToAscii, LongUnicodeDomainsAreRefused) {
  // Kept bounded so that ICU's worst cases stay fast; DNS names are far shorter.
  std::string near_limit;
  while (near_limit.size() < 16000) near_limit += "\xC3\xA9.";
  // Each piece is three bytes, so the loop stops at 16002 bytes, under the limit of 16384.
  EXPECT_TRUE(weburl::domain_to_ascii(near_limit).has_value());
  std::string over_limit = near_limit;
  while (over_limit.size() <= 16 * 1024) over_limit += "\xC3\xA9.";
  // Growing the same text to 16386 bytes, the first multiple of three above the limit, changes
  // nothing but the length, so the refusal comes from the limit.
  EXPECT_FALSE(weburl::domain_to_ascii(over_limit).has_value());
  // The limit holds for non-ASCII domains only; ASCII takes the lower-casing path, which does not
  // need it.
  EXPECT_TRUE(weburl::domain_to_ascii(std::string(100000, 'a')).has_value());
}

}  // namespace
