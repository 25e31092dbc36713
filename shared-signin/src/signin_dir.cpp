/*
 * Works out the sign-in directory's path without creating it: an explicit setting wins as it
 * stands, otherwise a runtime or temporary folder gets a subfolder named after a hash of the home
 * path.
 */
#include "shared_signin/signin_dir.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared_signin/unicode_text.h"

namespace signin {

std::uint32_t signin_dir_hash(std::string_view bytes) noexcept {
  std::uint32_t h = 0x84222325u;
  // Without the cast a byte above 0x7f could be sign-extended and change the hash. The product
  // wraps modulo 2^32.
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x1b3u;
  return h;
}

std::filesystem::path signin_dir() {
  if (const char* explicit_dir = std::getenv("VELKO_SIGNIN_DIR"); explicit_dir && *explicit_dir)
    return std::filesystem::path(explicit_dir);

  std::filesystem::path base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    base = runtime;
  else if (const char* tmp = std::getenv("TMPDIR"))
    base = tmp;
  else
    base = "/tmp";

  const char* home_env = std::getenv("HOME");
  std::string_view home = home_env ? home_env : "";
  // A HOME that is not UTF-8 is treated like an unset one.
  if (!text::is_valid_utf8(home)) home = {};

  char name[32];
  std::snprintf(name, sizeof name, "velko-signin-%08x", static_cast<unsigned>(signin_dir_hash(home)));
  return base / name;
}

}  // namespace signin
