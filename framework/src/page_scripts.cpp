#include "page_scripts.h"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace fw {

std::string_view page_api_script() noexcept { return detail::page_api_text(); }
std::string_view framework_version() noexcept { return "0.1.0"; }
std::string_view own_content_origin() noexcept { return "app://localhost"; }

namespace detail {

std::string make_invoke_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n <= 0) {
      // Without randomness the key would be guessable; never run so.
      std::fprintf(stderr, "framework: no random bytes for the invoke key\n");
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

namespace {

// The engine's form of one table pattern: its scheme when literal, else "*"
// (http and https); its host when literal, else "*." and the domain after
// the last wildcard's first dot, else "*"; any port, any path.
std::string document_pattern(const UrlPattern& pattern) {
  const std::string& scheme = pattern.scheme_text();
  const std::string& host = pattern.hostname_text();
  std::string out = scheme.find('*') == std::string::npos ? scheme : "*";
  out += "://";
  if (const auto star = host.rfind('*'); star == std::string::npos) {
    out += host;
  } else if (const auto dot = host.find('.', star); dot != std::string::npos && dot + 1 < host.size()) {
    out += "*" + host.substr(dot);
  } else {
    out += "*";
  }
  return out + "/*";
}

}  // namespace

std::vector<std::string> page_api_documents(const AccessData& access) {
  std::set<std::string> patterns = {std::string(own_content_origin()) + "/*"};
  for (const auto& [key, rules] : access.allowed()) {
    for (const auto& rule : rules) {
      if (rule.remote) patterns.insert(document_pattern(*rule.remote));
    }
  }
  return {patterns.begin(), patterns.end()};
}

std::vector<PageScript> web_view_scripts(const AppContext& context, std::string_view invoke_key,
                                         const std::vector<std::string>& window_scripts) {
  std::vector<PageScript> out;
  // The context may list the page API among its page scripts as well; it is
  // added once, always with its key line.
  bool api_listed = false;
  for (auto script : context.page_scripts) api_listed = api_listed || script == page_api_text();
  if (context.settings.page_api || api_listed) {
    // The key is hex, so it needs no escaping inside the quotes.
    out.push_back({"window.__FW_INVOKE_KEY__=\"" + std::string(invoke_key) + "\";\n" +
                       std::string(page_api_text()),
                   page_api_documents(context.access)});
  }
  if (context.settings.freeze_prototype) out.push_back({"Object.freeze(Object.prototype);", {}});
  for (auto script : context.page_scripts) {
    if (script != page_api_text()) out.push_back({std::string(script), {}});
  }
  for (const auto& script : window_scripts) out.push_back({script, {}});
  return out;
}

bool same_key(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace detail
}  // namespace fw
