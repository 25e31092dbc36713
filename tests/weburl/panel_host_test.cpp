// The panel host rule: https on the panel's host, whatever else the address
// carries; everything else falls back to the built-in panel address.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "velko/build_settings.h"
#include "velko/panel.h"

namespace {

// An address and the expected answer; what names the row in a failure message. The address is a
// std::string because most rows are put together from the host at run time.
struct host_case {
  const char* what;
  std::string address;
  bool accepted;
};

// Upper-cases a copy. The cast to unsigned char is needed because toupper is undefined for a
// negative char.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "%XX" for the first character, the rest as it is.
std::string percent_encoded_first(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The string must not be empty, since its first character is read unchecked. A leading 'a' is
  // 0x61, so the digits 6 and 1 give "%61".
  const auto first = static_cast<unsigned char>(s[0]);
  return std::string{'%', kHex[first >> 4], kHex[first & 0xF]} + std::string(s.substr(1));
}

TEST(PanelHost, Table) {
  // The rows are built from the configured host, so the table still fits when that setting
  // changes. In "host in the user name" the text before "@" is user information, so the real host
  // is other.example and the row expects a refusal.
  const std::string host(velko::kAppHost);
  const host_case cases[] = {
      {"the panel address", velko::panel_url(), true},
      {"other path, query, fragment", "https://" + host + "/other/page?x=1#part", true},
      {"own port", "https://" + host + ":8443/app/computers", true},
      {"user information", "https://user:secret@" + host + "/app/computers", true},
      {"capitals in scheme and host", "HTTPS://" + upper(host) + "/app/computers", true},
      {"backslashes of a special URL", "https:\\\\" + host + "\\app", true},
      {"percent-encoded host letter", "https://" + percent_encoded_first(host) + "/", true},
      {"http", "http://" + host + "/app/computers?standalone=1&sv=1.0.0.16", false},
      {"wss", "wss://" + host + "/", false},
      {"other host", "https://other.example/app/computers", false},
      {"host as a prefix", "https://" + host + ".other.example/", false},
      {"host as a suffix", "https://x." + host + "/", false},
      {"host in the user name", "https://" + host + "@other.example/", false},
      {"trailing dot", "https://" + host + "./", false},
      {"bare path", "/app/computers?standalone=1&sv=1.0.0.16", false},
      {"relative path", "app/computers", false},
      {"no host", "https:", false},
      {"empty", "", false},
      {"not a URL", "not a url", false},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(velko::is_same_panel_host(c.address), c.accepted) << c.what << ": " << c.address;
  }
}

}  // namespace
