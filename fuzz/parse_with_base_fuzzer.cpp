// Parses arbitrary bytes against a base: the bytes before the first NUL are
// the base, the rest the input. The result must serialize to a URL that
// parses back, without the base, to the same serialization.
#include <weburl/url.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return 0;
  const auto base = weburl::parse(bytes.substr(0, nul));
  if (!base) return 0;
  const auto url = weburl::parse(bytes.substr(nul + 1), &*base);
  if (!url) return 0;
  const std::string href = url->href();
  (void)url->origin();
  const auto again = weburl::parse(href);
  if (!again || again->href() != href) std::abort();
  return 0;
}
