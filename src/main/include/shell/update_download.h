// The self-update's download: the installer's name, the per-user download
// directory, and the file that the chunks grow, all through UpdateSlot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "shell/update_slot.h"

namespace velko {

// The installer file suffixes accepted, compared in ASCII lower case.
inline constexpr std::string_view kInstallerKinds[] = {".exe", ".msi", ".appimage", ".deb"};

// Encoded text that one chunk may carry: more is refused before decoding.
inline constexpr std::size_t kMaxChunkChars = 8 * 1024 * 1024;

// The part after the last "/" or "\", keeping only ASCII letters, digits,
// "-", "." and "_", without leading and trailing dots; "bad installer name"
// when that is empty or longer than 128 bytes, "unsupported installer kind"
// without an accepted suffix.
[[nodiscard]] std::expected<std::string, std::string> sanitize_installer_name(std::string_view filename);

// TMPDIR when set (whatever its value), else "/tmp".
[[nodiscard]] std::filesystem::path update_temp_root();
// "velko-update-" and the numeric user id, inside `temp_root`.
[[nodiscard]] std::filesystem::path update_download_dir(const std::filesystem::path& temp_root);

// A file descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  [[nodiscard]] int get() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// Opens the download directory, creating it (and missing parents) with mode
// 0700 when asked. Refused, with a message like the system's, when it is a
// symbolic link, no directory, or another user's.
[[nodiscard]] std::expected<UniqueFd, std::string> open_download_dir(const std::filesystem::path& dir,
                                                                     bool create);

// Arms the slot with a new, empty installer file of mode 0600 and answers its
// path. Whatever had that name before is removed, not reused.
[[nodiscard]] std::expected<std::string, std::string> begin_update(UpdateSlot& slot,
                                                                   std::string_view filename,
                                                                   std::uint64_t total,
                                                                   const std::filesystem::path& temp_root);

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;
};

// -1 when total is 0, else received / total in percent, rounded half away
// from zero, at most 100.
[[nodiscard]] std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) noexcept;
// {"received":R,"total":T,"percent":P}, compact, in that order.
[[nodiscard]] std::string update_progress_json(const UpdateProgress& progress);

// Decodes one chunk and appends it to the armed file, which must still be
// ours under no other name ("installer file is not ours").
[[nodiscard]] std::expected<UpdateProgress, std::string> append_update_chunk(UpdateSlot& slot,
                                                                             std::string_view data);

// The armed download, checked for its start: still a regular file (no link)
// in the download directory ("incomplete download"), ours under no other
// name ("installer file is not ours"), its size `received` and not 0
// ("incomplete download"), and `received` equal to an announced `total`
// ("size mismatch"). The slot stays armed.
struct ReadyInstaller {
  PendingUpdate update;
  UniqueFd file;  // the checked file, open for reading
};
[[nodiscard]] std::expected<ReadyInstaller, std::string> ready_installer(UpdateSlot& slot,
                                                                         const std::filesystem::path& temp_root);

}  // namespace velko
