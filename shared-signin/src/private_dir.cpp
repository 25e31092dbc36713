/*
 * Opens the sign-in directory as a descriptor and checks the opened object rather than its name;
 * the preparing variant first creates the path and then goes through the same opening checks.
 */
#include "private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace signin::detail {

std::expected<UniqueFd, std::string> open_private_dir(const std::filesystem::path& directory) {
  // A trailing slash would make the system follow a link in the last
  // component despite O_NOFOLLOW.
  std::string name = directory.native();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // The lstat below may change errno, so the reason the open failed is kept first.
    const int error = errno;
    struct stat link {};
    // lstat only picks a clearer message; the directory is refused either way.
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return std::unexpected(directory.string() + ": is a symbolic link");
    return std::unexpected(directory.string() + ": " + std::strerror(error));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(directory.string() + ": " + std::strerror(errno));
  // The owner comes from fstat on the descriptor, so it is that of the directory actually opened.
  if (st.st_uid != ::geteuid()) return std::unexpected(directory.string() + ": belongs to another user");
  return fd;
}

std::expected<UniqueFd, std::string> prepare_private_dir(const std::filesystem::path& directory,
                                                         bool tighten_mode) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return std::unexpected(directory.string() + ": " + error.message());
  auto fd = open_private_dir(directory);
  if (fd && tighten_mode) [[maybe_unused]] const int ignored = ::fchmod(fd->get(), 0700);
  return fd;
}

}  // namespace signin::detail
