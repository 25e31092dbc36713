#include "private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace signin::detail {

std::expected<void, std::string> prepare_private_dir(const std::filesystem::path& directory,
                                                     bool tighten_mode) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return std::unexpected(directory.string() + ": " + error.message());
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0)
    return std::unexpected(directory.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(directory.string() + ": not a directory");
  if (st.st_uid != ::geteuid())
    return std::unexpected(directory.string() + ": belongs to another user");
  if (tighten_mode) [[maybe_unused]] const int ignored = ::chmod(directory.c_str(), 0700);
  return {};
}

}  // namespace signin::detail
