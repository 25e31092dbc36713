// The signed-out-at marker: read leniently as 0, written to grow always.
#include "shared_signin/signed_out_marker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "shared_signin/clock.h"
#include "temp_dir.h"

namespace {

using signin_test::TempDir;

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the code under test looks at it. An existing file is truncated, and binary
// mode keeps every byte as given.
void put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string rather than an error, so callers that need
// the file to exist must check for that.
std::string get(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. A value of 0 stands for text that does not parse.
struct MarkerCase {
  const char* name;
  std::string text;
  std::int64_t value;
};

class MarkerRead : public testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerRead, ParsesOrGivesZero) {
  TempDir dir;
  put(dir / "signed-out-at", GetParam().text);
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), GetParam().value);
}

// U+2003 and U+00A0 around the 7 show that trimming covers Unicode spaces, while the space inside
// "4 2" spoils the number. The literal before the 7 is split because a hex escape takes in all hex
// digits that follow, so "\x837" would be a single escape. Both ends of the 64-bit range are
// accepted, and the 20-digit text beyond it gives 0 instead of being clamped.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkerRead,
    testing::Values(MarkerCase{"as_written", "1700000000000\n", 1700000000000}, MarkerCase{"spaced", " 42\n", 42},
                    MarkerCase{"plus", "+42", 42}, MarkerCase{"minus", "-5", -5},
                    MarkerCase{"unicode_space", "\xe2\x80\x83" "7\xc2\xa0", 7},
                    MarkerCase{"largest", "9223372036854775807", INT64_MAX},
                    MarkerCase{"smallest", "-9223372036854775808", INT64_MIN},
                    MarkerCase{"decimal", "4.2", 0}, MarkerCase{"empty", "", 0}, MarkerCase{"word", "abc", 0},
                    MarkerCase{"too_big", "99999999999999999999", 0}, MarkerCase{"two_signs", "+-5", 0},
                    MarkerCase{"sign_only", "-", 0}, MarkerCase{"inner_space", "4 2", 0},
                    MarkerCase{"not_utf8", "42\xff", 0}, MarkerCase{"hex", "0x10", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Marker, MissingFileOrDirectoryReadsZero) {
  TempDir dir;
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir / "absent"), 0);
}

TEST(Marker, WriteCreatesTheDirectoryAndStoresNow) {
  TempDir dir;
  // Two levels are missing, so creating just the last directory would not be enough.
  const auto target = dir / "a" / "b";
  const auto before = signin::now_ms();
  signin::write_signed_out_at(target);
  const auto text = get(target / "signed-out-at");
  // This has to stop the test, because back() on an empty string is undefined; get() returns one
  // if the marker was not written.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto value = signin::read_signed_out_at(target);
  EXPECT_GE(value, before);
  EXPECT_LE(value, signin::now_ms());
  // The text must be exactly the digits and one newline, which the lenient reader alone would not
  // prove.
  EXPECT_EQ(text, std::to_string(value) + "\n");
}

TEST(Marker, AlwaysGrowsEvenAheadOfTheClock) {
  TempDir dir;
  // One hour ahead keeps the clock from catching up during the test, so the results can come only
  // from the stored value: ahead + 1, then ahead + 2.
  const std::int64_t ahead = signin::now_ms() + 3'600'000;
  put(dir / "signed-out-at", std::to_string(ahead) + "\n");
  signin::write_signed_out_at(dir.path());
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), ahead + 1);
  signin::write_signed_out_at(dir.path());
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), ahead + 2);
}

TEST(Marker, TheLargestValueWrapsToNow) {
  TempDir dir;
  // INT64_MAX leaves no room for the usual step of one more than the stored value, so the writer
  // needs another way out here.
  put(dir / "signed-out-at", "9223372036854775807");
  const auto before = signin::now_ms();
  signin::write_signed_out_at(dir.path());
  EXPECT_GE(signin::read_signed_out_at(dir.path()), before);
}

// Writers take turns (as under device.lock) while readers watch the file:
// a reader never sees it empty or going back, and no advance is lost.
TEST(Marker, ReadersSeeItOnlyGrowWhileItIsWritten) {
  constexpr int kWriters = 2;
  constexpr int kWritesEach = 1000;
  TempDir dir;
  const std::int64_t start = signin::now_ms() + 3'600'000;  // every write adds exactly 1
  put(dir / "signed-out-at", std::to_string(start) + "\n");

  std::mutex turn;
  // Set to the full count before any thread starts, so a reader that runs first does not see 0 and
  // leave its loop early.
  std::atomic<int> writing{kWriters};
  std::vector<std::thread> writers;
  // The threads capture the locals by reference, which holds because all of them are joined before
  // the function returns.
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < kWritesEach; ++i) {
        // Held for one whole write, so the writes follow each other and the final sum can be
        // exact.
        const std::lock_guard hold(turn);
        signin::write_signed_out_at(dir.path());
      }
      // Lowered after this writer's last write; the readers stop once both writers have done so.
      --writing;
    });
  std::atomic<std::int64_t> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      // The file already holds start, so even the first read must not be lower.
      std::int64_t last = start;
      while (writing > 0) {
        const std::int64_t value = signin::read_signed_out_at(dir.path());
        // Zero in bad means no fault was seen, so a read of 0 is recorded as -1 to stay visible.
        if (value < last) bad = value == 0 ? -1 : value;
        // The highest value so far is kept, so a drop from 12 to 10 is still caught if the next
        // read gives 11.
        last = std::max(last, value);
      }
    });
  for (auto& t : writers) t.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0) << "a reader saw the marker empty (-1) or going back";
  // Two writers with 1000 writes each must end at start + 2000; one lost advance would leave it
  // lower.
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), start + kWriters * kWritesEach);
  // Nothing but the marker is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Marker, NeverFollowsASymbolicLink) {
  TempDir dir;
  const auto elsewhere = dir / "elsewhere";
  put(elsewhere, "5\n");
  const auto signin_dir = dir / "signin";
  std::filesystem::create_directory(signin_dir);
  std::filesystem::create_symlink(elsewhere, signin_dir / "signed-out-at");
  // The link's target holds a valid 5, so 0 shows that the link itself was turned down, not its
  // text.
  EXPECT_EQ(signin::read_signed_out_at(signin_dir), 0);
  signin::write_signed_out_at(signin_dir);
  EXPECT_EQ(get(elsewhere), "5\n");
}

TEST(Marker, UnwritableMarkerIsIgnored) {
  TempDir dir;
  // A directory where the file should be: the write fails, nothing throws.
  std::filesystem::create_directory(dir / "signed-out-at");
  signin::write_signed_out_at(dir.path());
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
}

// A FIFO opened plainly blocks until its other end is opened: the watcher
// and a sign-out (under device.lock) would hang. A regression hangs here.
TEST(Marker, FifoInPlaceOfTheMarkerNeitherBlocksNorIsWritten) {
  TempDir dir;
  const auto path = dir / "signed-out-at";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
  signin::write_signed_out_at(dir.path());
  // Still a FIFO, so the write did not replace it with a regular file either.
  EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// A folder that was once open to others may hold a marker that another user
// left there and can still rewrite: it counts as none, and the next sign-out
// puts one of ours in its place.
TEST(Marker, MarkerOfAnotherUserCountsAsNoneAndIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  TempDir dir;
  const auto path = dir / "signed-out-at";
  // The foreign value lies an hour ahead on purpose: had the write built on it, the result would
  // be that value plus one and fail the upper bound at the end.
  put(path, std::to_string(signin::now_ms() + 3'600'000) + "\n");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);

  const auto before = signin::now_ms();
  signin::write_signed_out_at(dir.path());
  struct stat st {};
  // lstat looks at the entry itself, so a link left at this path would not be judged by its
  // target's owner.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  const auto value = signin::read_signed_out_at(dir.path());
  EXPECT_GE(value, before);
  EXPECT_LE(value, signin::now_ms());
}

TEST(Marker, DirectoryOfAnotherUserIsNotWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempDir dir;
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  signin::write_signed_out_at(dir.path());
  // Root can normally write into any user's folder, so the missing file points to a check of the
  // owner, not to a permission error.
  EXPECT_FALSE(std::filesystem::exists(dir / "signed-out-at"));
}

}  // namespace
