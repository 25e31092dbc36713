// Parses arbitrary bytes without a base. Whatever parses must serialize to a
// URL that parses back to the same serialization.
#include <weburl/url.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto url = weburl::parse(input);
  if (!url) return 0;
  const std::string href = url->href();
  (void)url->origin();
  (void)url->host();
  (void)url->search();
  (void)url->hash();
  const auto again = weburl::parse(href);
  if (!again || again->href() != href) std::abort();
  return 0;
}
