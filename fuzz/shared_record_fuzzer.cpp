// The reader of a stored shared sign-in record, which other programs write.
// A record read must pass the rules and survive its own JSON form unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <shared_signin/shared_record.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = signin::SharedRecord::from_json(text);
  if (!record) return 0;
  if (record->v() != 1 || !signin::SharedRecord::make(record->user_id(), record->refresh_token())) std::abort();
  const auto again = signin::SharedRecord::from_json(record->to_json());
  if (!again || *again != *record) std::abort();
  return 0;
}
