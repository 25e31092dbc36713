// The cleaner of the installer name a page gives: whatever it keeps is a
// plain file name of the allowed bytes, of an accepted kind, and stays the
// same when cleaned again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/update_download.h"

namespace {

bool is_kept_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool has_kind(std::string name) {
  for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (const std::string_view kind : velko::kInstallerKinds) {
    if (name.ends_with(kind)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto name = velko::sanitize_installer_name(text);
  if (!name) {
    if (name.error() != "bad installer name" && name.error() != "unsupported installer kind") std::abort();
    return 0;
  }
  if (name->empty() || name->size() > 128 || name->front() == '.' || name->back() == '.') std::abort();
  for (const char c : *name) {
    if (!is_kept_byte(c)) std::abort();
  }
  if (!has_kind(*name)) std::abort();
  const auto again = velko::sanitize_installer_name(*name);
  if (!again || *again != *name) std::abort();
  return 0;
}
