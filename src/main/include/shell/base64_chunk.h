// One base64 chunk of a download, decoded on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velko {

// The standard alphabet (RFC 4648, "+" and "/"); tab, line feed, carriage
// return and space are skipped; the first "=" ends the text, whatever
// follows; any other byte fails. Fewer than 8 bits left at the end are
// dropped, so a page cuts its text at multiples of four symbols. The bytes
// come back in a string; nullopt for a bad chunk.
[[nodiscard]] std::optional<std::string> decode_base64_chunk(std::string_view data);

}  // namespace velko
