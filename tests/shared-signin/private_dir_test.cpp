// The one rule of the sign-in directory for every reader and writer: it is
// used only when it is the calling user's own folder and no symbolic link.
// Another user's folder, or a link in the folder's place, has no marker,
// takes no lock and receives nothing, and a link's target keeps its mode,
// also while the name is swapped between the real folder and a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "shared_signin/device_lock.h"
#include "shared_signin/signed_out_marker.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using signin_test::TempDir;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder that is somebody else's say: it holds a marker "5\n" and has mode
// 0755. `offer` turns it into the path the programs are given.
struct ForeignCase {
  const char* name;
  bool needs_root;
  std::function<fs::path(const TempDir&, const fs::path& folder)> offer;
};

void PrintTo(const ForeignCase& c, std::ostream* out) { *out << c.name; }

class ForeignFolder : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFolder, HasNoMarkerTakesNoLockAndReceivesNothing) {
  if (GetParam().needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempDir tmp;
  const fs::path folder = tmp / "folder";
  fs::create_directory(folder);
  std::ofstream(folder / "signed-out-at") << "5\n";
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const fs::path offered = GetParam().offer(tmp, folder);

  EXPECT_EQ(signin::read_signed_out_at(offered), 0);
  auto lock = signin::acquire_device_lock(offered, 100ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, signin::LockError::Kind::Io) << lock.error().message;
  signin::write_signed_out_at(offered);

  EXPECT_EQ(mode_of(folder), 0755u);
  EXPECT_EQ(read_file(folder / "signed-out-at"), "5\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "something was written into it";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForeignFolder,
    testing::Values(ForeignCase{"symbolic_link", false,
                                [](const TempDir& tmp, const fs::path& folder) {
                                  fs::create_directory_symlink(folder, tmp / "signin");
                                  return tmp / "signin";
                                }},
                    // A trailing slash makes the system follow the link.
                    ForeignCase{"symbolic_link_with_slash", false,
                                [](const TempDir& tmp, const fs::path& folder) {
                                  fs::create_directory_symlink(folder, tmp / "signin");
                                  return fs::path((tmp / "signin").string() + "/");
                                }},
                    ForeignCase{"another_users_folder", true,
                                [](const TempDir&, const fs::path& folder) {
                                  EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
                                  return folder;
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// Another user who can rename entries beside the folder (a shared base
// without the sticky bit) swaps it for a link to a folder of theirs, as
// often as they can, while this user reads, locks and writes. Whatever was
// checked is what is used: nothing reaches the link's target.
TEST(PrivateDir, SwappingTheFolderForALinkNeverReachesTheLinksTarget) {
  TempDir tmp;
  const fs::path signin = tmp / "signin";
  const fs::path theirs = tmp / "theirs";
  const fs::path spare = tmp / "spare";
  fs::create_directory(signin);
  fs::create_directory(theirs);
  ASSERT_EQ(::chmod(theirs.c_str(), 0755), 0);
  const std::string their_marker = "999999999999999\n";
  std::ofstream(theirs / "signed-out-at") << their_marker;
  std::ofstream(signin / "signed-out-at") << "1\n";
  fs::create_directory_symlink(theirs, spare);
  if (::renameat2(AT_FDCWD, signin.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) != 0)
    GTEST_SKIP() << "no atomic exchange of names here";

  std::atomic<bool> stop{false};
  std::atomic<int> swaps{1};
  std::thread swapper([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, signin.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int refused = 0, ours = 0, theirs_read = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::int64_t value = signin::read_signed_out_at(signin);
    (value == 0 ? refused : value == 999999999999999 ? theirs_read : ours)++;
    if (auto lock = signin::acquire_device_lock(signin, 0s)) signin::release_device_lock(*lock);
    signin::write_signed_out_at(signin);
  }
  stop = true;
  swapper.join();

  EXPECT_EQ(theirs_read, 0);
  EXPECT_GT(refused, 0) << "the link was never met";
  EXPECT_GT(ours, 0) << "the folder was never met";
  EXPECT_GT(swaps.load(), 100);
  EXPECT_EQ(mode_of(theirs), 0755u);
  EXPECT_EQ(read_file(theirs / "signed-out-at"), their_marker);
  EXPECT_EQ(std::distance(fs::directory_iterator(theirs), {}), 1) << "something was written into it";
}

}  // namespace
