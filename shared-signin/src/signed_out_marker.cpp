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

using detail::UniqueFd;

constexpr const char* kMarkerName = "signed-out-at";
// Far more than any marker text; a bigger file is not a marker (and is not
// read into memory whole).
constexpr std::size_t kMaxMarkerBytes = 1 << 20;

// Opens the marker in the open sign-in directory without following a link
// and without blocking: a FIFO in its place would otherwise hold the reader
// (the watcher) for ever. Only a regular file of the calling user is the
// marker: in a folder that was once open to others, another user may have
// left one of theirs, which they could rewrite whenever they like.
UniqueFd open_marker(int directory) {
  UniqueFd fd(::openat(directory, kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return {};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {};
  return fd;
}

bool read_small_file(int fd, std::string& out) {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kMaxMarkerBytes) return false;
  }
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

// The marker's value in the open sign-in directory; 0 for every problem.
std::int64_t read_marker_at(int directory) {
  const UniqueFd fd = open_marker(directory);
  std::string text;
  if (fd.get() < 0 || !read_small_file(fd.get(), text)) return 0;
  if (!text::is_valid_utf8(text)) return 0;
  return parse_marker(text::trim_white_space(text));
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
  std::string name;
  UniqueFd fd;
};

// A new file beside the marker, named after this process and a counter so
// that no other writer can meet it; never opened through a link.
std::optional<Temporary> create_temporary(int directory) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(".") + kMarkerName + "." + std::to_string(::getpid()) + "." +
                       std::to_string(counter++) + ".tmp";
    UniqueFd fd(::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return Temporary{std::move(name), std::move(fd)};
    if (errno != EEXIST && errno != EINTR) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::int64_t read_signed_out_at(const std::filesystem::path& directory) noexcept {
  try {
    // A folder of another user, or a link in its place, is another user's
    // say over when this program wipes its web data: no marker at all.
    const auto dir = detail::open_private_dir(directory);
    return dir ? read_marker_at(dir->get()) : 0;
  } catch (...) {
    return 0;
  }
}

void write_signed_out_at(const std::filesystem::path& directory) noexcept {
  try {
    const auto dir = detail::prepare_private_dir(directory, /*tighten_mode=*/false);
    if (!dir) return;
    const std::int64_t now = now_ms();
    const std::int64_t previous = read_marker_at(dir->get());
    // previous + 1 wraps: after the largest value comes the smallest.
    const auto next = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + 1u);
    const std::string text = std::to_string(now > next ? now : next) + "\n";

    // Only a regular file is replaced: a link, a FIFO or a folder in its
    // place stays as it is.
    struct stat st {};
    if (::fstatat(dir->get(), kMarkerName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) return;
    // The new text goes into a file of its own that is renamed over the
    // marker, so that a reader sees the old value or the new one, never an
    // empty or half-written file.
    auto temporary = create_temporary(dir->get());
    if (!temporary) return;
    const bool written = write_all(temporary->fd.get(), text);
    temporary->fd.reset();
    if (!written || ::renameat(dir->get(), temporary->name.c_str(), dir->get(), kMarkerName) != 0)
      ::unlinkat(dir->get(), temporary->name.c_str(), 0);
  } catch (...) {
    // Reported to nobody: the marker is best effort by design.
  }
}

}  // namespace signin
