// The framework's JSON reader against nlohmann's parser on the same text:
// both must accept or refuse it alike, build values of the same kinds with
// bit-equal numbers, and refuse the same nesting naming the same member, at
// the arguments' bound and at a small one that texts reach easily.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "call_args.h"
#include "json_reader.h"
#include "json_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const int depth : {fw::detail::kMaxArgsDepth, 3}) {
    if (!fw::json_reference::same_answer(fw::detail::read_json(text, depth),
                                         fw::json_reference::nlohmann_read(text, depth))) {
      std::abort();
    }
  }
  return 0;
}
