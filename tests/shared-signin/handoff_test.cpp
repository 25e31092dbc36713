// The ticket hand-off address, built from plain text.
#include "shared_signin/handoff.h"

#include <gtest/gtest.h>

namespace {

// Pins the three steps that turn an address in plain text into a ticket hand-off address.
// percent_encode_component works byte by byte, so the two UTF-8 bytes of one accented letter
// become two escapes. next_path_of drops scheme and host and keeps path, query and fragment.
// session_url encodes the ticket and the next path and joins them to the origin, and the last test
// runs next_path_of's result through it.
TEST(Handoff, PercentEncodesEveryByteButTheUnreserved) {
  EXPECT_EQ(signin::percent_encode_component("a b/\xc3\xa9"), "a%20b%2F%C3%A9");
  EXPECT_EQ(signin::percent_encode_component("~-._AZaz09"), "~-._AZaz09");
  EXPECT_EQ(signin::percent_encode_component("+"), "%2B");
  EXPECT_EQ(signin::percent_encode_component("%"), "%25");
  // The length 2 is given because a std::string built from the bare literal would stop at the
  // leading NUL and be empty.
  EXPECT_EQ(signin::percent_encode_component(std::string("\0\xff", 2)), "%00%FF");
  EXPECT_EQ(signin::percent_encode_component(""), "");
}

struct NextCase {
  const char* input;
  const char* next;
};

class NextPathOf : public testing::TestWithParam<NextCase> {};

TEST_P(NextPathOf, KeepsWhatFollowsTheHost) {
  EXPECT_EQ(signin::next_path_of(GetParam().input), GetParam().next) << GetParam().input;
}

// Without "://", the text up to the first slash counts as the host, so "a/b?c" gives "/b?c" and
// "index.html" gives "/". Only the first "://" splits. Leading slashes shrink to one, as a path
// starting with two would be read as naming a host.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NextPathOf,
    testing::Values(NextCase{"https://app.velko.ir/app/computers?standalone=1&sv=1.0.0.16",
                             "/app/computers?standalone=1&sv=1.0.0.16"},
                    NextCase{"https://app.velko.ir", "/"}, NextCase{"https://app.velko.ir?a=1", "/?a=1"},
                    NextCase{"https://app.velko.ir#top", "/#top"}, NextCase{"https://app.velko.ir:8443/p", "/p"},
                    NextCase{"https://app.velko.ir//x/y", "/x/y"}, NextCase{"https://app.velko.ir///", "/"},
                    NextCase{"https://user:pw@app.velko.ir/p%20q?x#f", "/p%20q?x#f"},
                    NextCase{" \n https://app.velko.ir/p \r\n", "/p"},
                    NextCase{"\xe2\x80\x83https://app.velko.ir/p\xc2\xa0", "/p"},  // Unicode spaces
                    NextCase{"index.html", "/"}, NextCase{"a/b?c", "/b?c"}, NextCase{"", "/"},
                    NextCase{"https://a/b://c/d", "/b://c/d"}));

TEST(Handoff, SessionUrlJoinsOriginTicketAndNext) {
  EXPECT_EQ(signin::session_url("https://app.velko.ir", "Tick3tABC", "/"),
            "https://app.velko.ir/api/sso/session?ticket=Tick3tABC&next=%2F");
  // The "&" inside next must become %26, or sv would end up as a parameter of the session address
  // itself.
  EXPECT_EQ(signin::session_url("https://app.velko.ir", "a+b/c=",
                                signin::next_path_of("https://app.velko.ir/app/computers?standalone=1&sv=1.0.0.16")),
            "https://app.velko.ir/api/sso/session?ticket=a%2Bb%2Fc%3D"
            "&next=%2Fapp%2Fcomputers%3Fstandalone%3D1%26sv%3D1.0.0.16");
}

}  // namespace
