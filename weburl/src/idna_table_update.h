// ICU before Unicode 15.1 carries the older IDNA mapping table. Since 15.1
// the table no longer keeps the IDNA2003 exceptions that the URL Standard's
// test data no longer expects; this applies those changes to a domain before
// ICU maps the rest, and does nothing when ICU is new enough.
#pragma once

#include <string>
#include <string_view>

namespace weburl::detail {

// `domain` is valid UTF-8.
[[nodiscard]] std::string apply_idna_table_update(std::string_view domain);

}  // namespace weburl::detail
