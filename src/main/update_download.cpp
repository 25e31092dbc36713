#include "shell/update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "shell/base64_chunk.h"
#include "shell/unicode_text.h"

namespace velko {
namespace {

constexpr std::size_t kMaxInstallerName = 128;

std::unexpected<std::string> system_error(int error) { return std::unexpected(std::string(std::strerror(error))); }

bool is_name_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_installer_kind(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = ascii_lower(c);
  for (std::string_view kind : kInstallerKinds) {
    if (lower.ends_with(kind)) return true;
  }
  return false;
}

// Opens an existing file of the download directory without following a
// link and without blocking on anything that is no regular file.
std::expected<UniqueFd, std::string> open_regular(int dir, const char* name, int flags, struct stat& st) {
  UniqueFd fd(::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return system_error(errno);
  if (::fstat(fd.get(), &st) != 0) return system_error(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  return fd;
}

// The installer file as begin made it: ours, and under no other name, so
// nobody else can have written what is appended to or run.
bool is_our_only_name(const struct stat& st) noexcept { return st.st_uid == ::geteuid() && st.st_nlink == 1; }

std::unexpected<std::string> not_ours() { return std::unexpected(std::string("installer file is not ours")); }

// Always a file of our own making: whatever had the name is removed first,
// since while the folder was open to others it may be a link to theirs.
std::expected<void, std::string> create_new_file(int dir, const char* name) {
  if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) return system_error(errno);
  UniqueFd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return system_error(errno);
  return {};
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::string, std::string> sanitize_installer_name(std::string_view filename) {
  if (auto slash = filename.find_last_of("/\\"); slash != std::string_view::npos) {
    filename.remove_prefix(slash + 1);
  }
  std::string name;
  for (char c : filename) {
    if (is_name_char(c)) name.push_back(c);
  }
  const auto first = name.find_first_not_of('.');
  if (first == std::string::npos) {
    name.clear();
  } else {
    name = name.substr(first, name.find_last_not_of('.') - first + 1);
  }
  if (name.empty() || name.size() > kMaxInstallerName) return std::unexpected(std::string("bad installer name"));
  if (!has_installer_kind(name)) return std::unexpected(std::string("unsupported installer kind"));
  return name;
}

std::filesystem::path update_temp_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

std::filesystem::path update_download_dir(const std::filesystem::path& temp_root) {
  return temp_root / ("velko-update-" + std::to_string(::geteuid()));
}

std::expected<UniqueFd, std::string> open_download_dir(const std::filesystem::path& dir, bool create) {
  if (create) {
    std::error_code error;
    std::filesystem::create_directories(dir.parent_path(), error);
    if (error) return std::unexpected(error.message());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return system_error(errno);
  }
  struct stat seen {};
  if (::lstat(dir.c_str(), &seen) != 0) return system_error(errno);
  if (S_ISLNK(seen.st_mode)) return system_error(ELOOP);
  if (!S_ISDIR(seen.st_mode)) return system_error(ENOTDIR);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return system_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return system_error(errno);
  // Swapped between the two looks: not the directory that was checked.
  if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return system_error(ELOOP);
  if (st.st_uid != ::geteuid()) return std::unexpected(std::string("download directory belongs to another user"));
  // Ours, but perhaps left open to others (or locked against ourselves by a
  // restrictive file-creation mask): nobody else may place or swap files in
  // it, so it is made private before anything is written.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return system_error(errno);
  return fd;
}

std::expected<std::string, std::string> begin_update(UpdateSlot& slot, std::string_view filename,
                                                     std::uint64_t total,
                                                     const std::filesystem::path& temp_root) {
  auto name = sanitize_installer_name(filename);
  if (!name) return std::unexpected(name.error());
  const std::filesystem::path dir_path = update_download_dir(temp_root);
  auto dir = open_download_dir(dir_path, /*create=*/true);
  if (!dir) return std::unexpected(dir.error());
  if (auto created = create_new_file(dir->get(), name->c_str()); !created) {
    return std::unexpected(created.error());
  }

  const std::string path = (dir_path / *name).string();
  auto held = UpdateSlotLock::take(slot);
  if (!held) return std::unexpected(held.error());
  held->pending() = PendingUpdate{path, total, 0};
  return text::to_valid_utf8(path);
}

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) noexcept {
  if (total == 0) return -1;
  const double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

std::string update_progress_json(const UpdateProgress& progress) {
  return "{\"received\":" + std::to_string(progress.received) + ",\"total\":" + std::to_string(progress.total) +
         ",\"percent\":" + std::to_string(progress.percent) + "}";
}

std::expected<UpdateProgress, std::string> append_update_chunk(UpdateSlot& slot, std::string_view data) {
  if (data.size() > kMaxChunkChars) return std::unexpected(std::string("chunk too large"));
  auto bytes = decode_base64_chunk(data);
  if (!bytes) return std::unexpected(std::string("bad base64"));

  UpdateProgress progress;
  {
    auto held = UpdateSlotLock::take(slot);
    if (!held) return std::unexpected(held.error());
    auto& pending = held->pending();
    if (!pending) return std::unexpected(std::string("no download in progress"));
    struct stat st {};
    auto file = open_regular(AT_FDCWD, pending->path.c_str(), O_WRONLY | O_APPEND, st);
    if (!file) return std::unexpected(file.error());
    if (!is_our_only_name(st)) return not_ours();
    if (auto written = write_all(file->get(), *bytes); !written) return std::unexpected(written.error());
    pending->received += bytes->size();
    progress.received = pending->received;
    progress.total = pending->total;
  }
  progress.percent = progress_percent(progress.received, progress.total);
  return progress;
}

std::expected<ReadyInstaller, std::string> ready_installer(UpdateSlot& slot,
                                                           const std::filesystem::path& temp_root) {
  PendingUpdate update;
  {
    auto held = UpdateSlotLock::take(slot);
    if (!held) return std::unexpected(held.error());
    if (!held->pending()) return std::unexpected(std::string("no download in progress"));
    update = *held->pending();
  }
  const std::unexpected<std::string> incomplete(std::string("incomplete download"));
  const std::filesystem::path path(update.path);
  const std::filesystem::path dir_path = update_download_dir(temp_root);
  if (path.parent_path() != dir_path) return incomplete;
  auto dir = open_download_dir(dir_path, /*create=*/false);
  if (!dir) return incomplete;
  struct stat st {};
  auto file = open_regular(dir->get(), path.filename().c_str(), O_RDONLY, st);
  if (!file) return incomplete;
  if (!is_our_only_name(st)) return not_ours();
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0 || size != update.received) return incomplete;
  if (update.total != 0 && update.total != update.received) return std::unexpected(std::string("size mismatch"));
  return ReadyInstaller{std::move(update), std::move(*file)};
}

}  // namespace velko
