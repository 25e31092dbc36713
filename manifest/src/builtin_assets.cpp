// The one built-in page, unpacked with libbrotlidec when it is asked for.
#include <brotli/decode.h>

#include <memory>

#include "embedded.h"
#include "velko/app_context.h"

namespace velko {
namespace {

constexpr std::string_view kIndexPath = "/index.html";

// The whole stream, or nothing when it is not valid Brotli.
std::optional<std::string> unpack(std::span<const std::uint8_t> packed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = packed.data();
  std::size_t available_in = packed.size();
  std::uint8_t buffer[4096];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // Needing more input with none left means the stream was cut short.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> BuiltinAssets::get(std::string_view path) const {
  if (path != kIndexPath) return std::nullopt;
  return unpack(embedded::index_html_br());
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> BuiltinAssets::entries()
    const {
  return {{kIndexPath, embedded::index_html_br()}};
}

std::vector<std::string> BuiltinAssets::csp_hashes(std::string_view) const { return {}; }

}  // namespace velko
