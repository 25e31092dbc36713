#include "shared_signin/signed_out_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "private_dir.h"
#include "shared_signin/clock.h"
#include "shared_signin/unicode_text.h"

namespace signin {
namespace {

constexpr const char* kMarkerName = "signed-out-at";
// Far more than any marker text; a bigger file is not a marker (and is not
// read into memory whole).
constexpr std::size_t kMaxMarkerBytes = 1 << 20;

// Opens the marker without following a link and without blocking: a FIFO in
// its place would otherwise hold the reader (the watcher) for ever. Only a
// regular file is the marker.
int open_marker(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool read_small_file(const std::filesystem::path& path, std::string& out) {
  const int fd = open_marker(path, O_RDONLY);
  if (fd < 0) return false;
  char buffer[4096];
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kMaxMarkerBytes) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

std::int64_t parse_marker(std::string_view text) {
  // One optional sign: from_chars takes "-" itself but not "+".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return 0;
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

bool write_all(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Temporary {
  std::filesystem::path path;
  int fd;
};

// A new file beside the marker, named after this process and a counter so
// that no other writer can meet it; never opened through a link.
std::optional<Temporary> create_temporary(const std::filesystem::path& directory) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = std::string(".") + kMarkerName + "." + std::to_string(::getpid()) + "." +
                             std::to_string(counter++) + ".tmp";
    auto path = directory / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return Temporary{std::move(path), fd};
    if (errno != EEXIST && errno != EINTR) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::int64_t read_signed_out_at(const std::filesystem::path& directory) noexcept {
  try {
    std::string text;
    if (!read_small_file(directory / kMarkerName, text)) return 0;
    if (!text::is_valid_utf8(text)) return 0;
    return parse_marker(text::trim_white_space(text));
  } catch (...) {
    return 0;
  }
}

void write_signed_out_at(const std::filesystem::path& directory) noexcept {
  try {
    if (!detail::prepare_private_dir(directory, /*tighten_mode=*/false)) return;
    const std::int64_t now = now_ms();
    const std::int64_t previous = read_signed_out_at(directory);
    // previous + 1 wraps: after the largest value comes the smallest.
    const auto next = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + 1u);
    const std::string text = std::to_string(now > next ? now : next) + "\n";

    // Only a regular file is replaced: a link, a FIFO or a folder in its
    // place stays as it is.
    const auto path = directory / kMarkerName;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    // The new text goes into a file of its own that is renamed over the
    // marker, so that a reader sees the old value or the new one, never an
    // empty or half-written file.
    const auto temporary = create_temporary(directory);
    if (!temporary) return;
    const bool written = write_all(temporary->fd, text);
    ::close(temporary->fd);
    if (!written || ::rename(temporary->path.c_str(), path.c_str()) != 0) ::unlink(temporary->path.c_str());
  } catch (...) {
    // Reported to nobody: the marker is best effort by design.
  }
}

}  // namespace signin
