// The window and self-update commands' rules that need no window: labels,
// titles, size clamps, installer names, base64 chunks, progress, the
// installer's command, and the download on real files in a temporary folder
// (the per-user directory refused when it is a link, no directory or
// another user's, the installer file always made new and refused when it is
// not ours alone, the slot's states, the checks before a start, and that
// what starts is the file that was checked).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/base64_chunk.h"
#include "shell/installer.h"
#include "shell/main_window_script.h"
#include "shell/update_download.h"
#include "shell/window_commands.h"

namespace velko {
namespace {

namespace fs = std::filesystem;
using Opt = std::optional<std::string>;

// The error text of a result, or "(no error)": a success must not pass for
// an error, nor be read as one.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string("(no error)") : result.error();
}

TEST(WindowLabel, KeepsLabelCharactersUpTo48) {
  const std::string sixty(60, 'a');
  const struct {
    Opt label;
    std::string expected;
  } cases[] = {
      {std::nullopt, "velko-game"},
      {"", "velko-game"},
      {"!!! ... ???", "velko-game"},
      {"ولکو", "velko-game"},
      {"velko battle, #7!", "velkobattle7"},
      {"a_b-C 9", "a_b-C9"},
      {sixty, std::string(48, 'a')},
      {" " + std::string(47, 'x') + "é" + "yz", std::string(47, 'x') + "y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_window_label(c.label), c.expected) << c.label.value_or("(none)");
  }
}

TEST(WindowTitle, GivenTitleOrTheProductWord) {
  EXPECT_EQ(default_window_title(std::nullopt), "ولکو");
  EXPECT_EQ(default_window_title(""), "");
  EXPECT_EQ(default_window_title("Battle"), "Battle");
}

TEST(WindowSize, RaisedToTheMinimumThenLoweredToTheMaximum) {
  const struct {
    std::optional<double> width, height;
    const SizeBounds& bounds;
    double expected_width, expected_height;
  } cases[] = {
      {100, std::nullopt, kWindowCtlSize, 320, 800},
      {10000, 100, kWindowCtlSize, 7680, 240},
      {std::nullopt, std::nullopt, kWindowCtlSize, 1280, 800},
      {300, 5000, kWindowCtlSize, 320, 4320},
      {300, 5000, kNewWindowSize, 480, 4320},
      {-5, 359.5, kNewWindowSize, 480, 360},
      {640.5, 480, kNewWindowSize, 640.5, 480},
      {std::nullopt, 1e300, kNewWindowSize, 1280, 4320},
  };
  for (const auto& c : cases) {
    const fw::Size size = clamp_window_size(c.width, c.height, c.bounds);
    EXPECT_EQ(size.width, c.expected_width);
    EXPECT_EQ(size.height, c.expected_height);
  }
}

TEST(WindowCtl, OpNamesMatchExactly) {
  EXPECT_EQ(window_ctl_op("size"), WindowCtlOp::size);
  EXPECT_EQ(window_ctl_op("fullscreen"), WindowCtlOp::fullscreen);
  EXPECT_EQ(window_ctl_op("frameless"), WindowCtlOp::frameless);
  for (const char* other : {"Size", "size ", "", "full", "minimize"}) {
    EXPECT_EQ(window_ctl_op(other), std::nullopt) << other;
  }
}

TEST(WindowScript, FurtherWindowsGetThePanelLineOnly) {
  EXPECT_EQ(secondary_window_script("https://app.velko.ir/a?b=\"c\"", "/*injected*/\n"),
            "window.__VK_PANEL_URL=\"https://app.velko.ir/a?b=\\\"c\\\"\";\n/*injected*/\n");
}

TEST(InstallerName, CleanedAndKindChecked) {
  const std::string long_name = std::string(124, 'a') + ".deb";  // 128 bytes
  const struct {
    const char* filename;
    std::string expected;  // the kept name, or the error text
  } cases[] = {
      {"C:\\Downloads\\Setup (2).EXE", "Setup2.EXE"},
      {"../../tools/tool.run", "unsupported installer kind"},
      {"..app.deb..", "app.deb"},
      {".deb", "unsupported installer kind"},
      {"/tmp/", "bad installer name"},
      {"....", "bad installer name"},
      {"velko.AppImage", "velko.AppImage"},
      {"dir/x y.msi", "xy.msi"},
      {"نصب.exe", "unsupported installer kind"},  // "exe" is all that is left
      {"a.deb\n", "a.deb"},
  };
  for (const auto& c : cases) {
    auto name = sanitize_installer_name(c.filename);
    EXPECT_EQ(name ? *name : name.error(), c.expected) << c.filename;
  }
  EXPECT_EQ(sanitize_installer_name(long_name).value(), long_name);
  EXPECT_EQ(error_of(sanitize_installer_name("a" + long_name)), "bad installer name");
}

TEST(Base64Chunk, DecodesEachChunkOnItsOwn) {
  const struct {
    std::string data;
    Opt expected;
  } cases[] = {
      {"SGVsbG8=", "Hello"},
      {"SGVs bG8=\n", "Hello"},
      {"SGVsbG8", "Hello"},
      {"SGVsbG8=!!", "Hello"},
      {"\tS\rG\nV s", "Hel"},
      {"SGVs-G8=", std::nullopt},
      {"SGVs_G8=", std::nullopt},
      {"SGVs\x01G8=", std::nullopt},
      {"SGVs\xC3\xA9", std::nullopt},
      {"", ""},
      {"Q", ""},
      {"QQ", "A"},
      {"QUI", "AB"},
      {"QUJD", "ABC"},
      {"=anything \x01", ""},
      {"+/+/", "\xFB\xFF\xBF"},
      {std::string("AAAA") + "AAAA", std::string(6, '\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_base64_chunk(c.data), c.expected) << c.data;
  }
}

TEST(UpdateProgress, PercentAndPayload) {
  const struct {
    std::uint64_t received, total;
    std::int32_t percent;
  } cases[] = {
      {0, 0, -1}, {5, 0, -1}, {5, 1000, 1}, {4, 1000, 0}, {1, 200, 1}, {199, 200, 100},
      {300, 200, 100}, {0, 200, 0}, {~std::uint64_t{0}, 1, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
  EXPECT_EQ(update_progress_json({18446744073709551615ULL, 7, -1}),
            "{\"received\":18446744073709551615,\"total\":7,\"percent\":-1}");
}

TEST(InstallerCommand, ByKind) {
  const struct {
    const char* path;
    std::string program;
    std::vector<std::string> args;
    bool search_path, make_executable, run_checked_file;
  } cases[] = {
      {"/t/Setup.EXE", "/t/Setup.EXE", {"/S", "/UPDATE", "/R"}, false, false, true},
      {"/t/a.msi", "/t/a.msi", {"/S", "/UPDATE", "/R"}, false, false, true},
      {"/t/Velko.AppImage", "/t/Velko.AppImage", {}, false, true, true},
      {"/t/velko.deb", "xdg-open", {"/t/velko.deb"}, true, false, false},
      {"/t/", "xdg-open", {"/t/"}, true, false, false},
  };
  for (const auto& c : cases) {
    const InstallerCommand command = installer_command(c.path);
    EXPECT_EQ(command.child.program, c.program) << c.path;
    EXPECT_EQ(command.child.args, c.args) << c.path;
    EXPECT_EQ(command.child.search_path, c.search_path) << c.path;
    EXPECT_EQ(command.make_executable, c.make_executable) << c.path;
    EXPECT_EQ(command.run_checked_file, c.run_checked_file) << c.path;
    EXPECT_EQ(command.child.exec_fd, -1) << c.path;  // set at the start, from the checked file
    EXPECT_TRUE(command.child.quiet) << c.path;
  }
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Standard base64 with "=" padding, as a page's btoa gives it.
std::string base64(std::string_view bytes) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) text += i <= n ? alphabet[(group >> (18 - 6 * i)) & 63] : '=';
  }
  return text;
}

// The text of a file that a started program writes on its own time (aside,
// then renamed into place), once it is there.
std::string record_text(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return file_text(path);
}

// An installer script of `size` bytes or more that records `word`.
std::string recording_script(const fs::path& record, const std::string& word) {
  return "#!/bin/sh\necho " + word + " > '" + record.string() + ".part' && mv '" + record.string() + ".part' '" +
         record.string() + "'\n";
}

// A folder of the test's, removed with all it holds at the end of the scope.
struct RemovedAtEnd {
  fs::path path;
  ~RemovedAtEnd() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

constexpr uid_t kOtherUser = 65534;

// Runs `act` in a child that has become another user; whether it succeeded.
bool as_other_user(const std::function<bool()>& act) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool done = ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 && act();
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A temporary root standing in for TMPDIR.
class UpdateDownload : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/update-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::path(pattern) / "missing-parent";
    dir_ = update_download_dir(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_.parent_path(), ignored);
  }

  fs::path root_, dir_;
  UpdateSlot slot_;
};

TEST_F(UpdateDownload, DirectoryIsPerUserAndPrivate) {
  EXPECT_EQ(dir_.filename(), "velko-update-" + std::to_string(::geteuid()));
  const auto path = begin_update(slot_, "../Velko Setup.AppImage", 10, root_);
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, (dir_ / "VelkoSetup.AppImage").string());
  EXPECT_EQ(mode_of(dir_), 0700u);
  EXPECT_EQ(mode_of(*path), 0600u);
  EXPECT_EQ(file_text(*path), "");
  ASSERT_TRUE(slot_.pending.has_value());
  EXPECT_EQ(slot_.pending->total, 10u);
  EXPECT_EQ(slot_.pending->received, 0u);
}

TEST_F(UpdateDownload, OwnDirectoryLeftOpenIsMadePrivateAgain) {
  fs::create_directories(dir_);
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  ASSERT_TRUE(begin_update(slot_, "a.deb", 0, root_).has_value());
  EXPECT_EQ(mode_of(dir_), 0700u);
}

TEST_F(UpdateDownload, ForeignOrFakeDirectoryIsRefusedAndNothingWritten) {
  const fs::path elsewhere = root_.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(root_);
  const struct {
    const char* name;
    std::function<bool()> plant;  // false: the case cannot be made here
    std::string error;
  } cases[] = {
      {"symlink", [&] { fs::create_directory_symlink(elsewhere, dir_); return true; },
       "Too many levels of symbolic links"},
      {"file", [&] { std::ofstream(dir_) << "x"; return true; }, "Not a directory"},
      {"foreign", [&] {
         fs::create_directory(dir_);
         return ::chown(dir_.c_str(), 65534, 65534) == 0 && ::geteuid() != 65534;
       },
       "download directory belongs to another user"},
  };
  for (const auto& c : cases) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    if (!c.plant()) {
      std::cerr << "skipped " << c.name << ": cannot give a folder to another user here\n";
      continue;
    }
    auto path = begin_update(slot_, "a.deb", 0, root_);
    EXPECT_EQ(path ? "(armed)" : path.error(), c.error) << c.name;
    EXPECT_FALSE(slot_.pending.has_value()) << c.name;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "a.deb")) << c.name;
  }
}

TEST_F(UpdateDownload, EntryOfTheInstallersNameIsReplacedNotReused) {
  ASSERT_TRUE(begin_update(slot_, "a.deb", 0, root_).has_value());
  const fs::path target = root_ / "target";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"symbolic link", [&](const fs::path& at) { fs::create_symlink(target, at); }},
      {"hard link", [&](const fs::path& at) { fs::create_hard_link(target, at); }},
  };
  for (const auto& c : cases) {
    std::ofstream(target) << "keep";
    const fs::path path = dir_ / "b.deb";
    fs::remove(path);
    c.plant(path);
    EXPECT_EQ(begin_update(slot_, "b.deb", 0, root_).value_or("(refused)"), path.string()) << c.name;
    EXPECT_EQ(file_text(target), "keep") << c.name;
    EXPECT_EQ(fs::hard_link_count(target), 1u) << c.name;
    EXPECT_FALSE(fs::is_symlink(path)) << c.name;
    EXPECT_EQ(file_text(path), "") << c.name;
    ASSERT_TRUE(append_update_chunk(slot_, "QUJD").has_value()) << c.name;
    EXPECT_EQ(file_text(target), "keep") << c.name;
    EXPECT_EQ(mode_of(path), 0600u) << c.name;
    fs::remove(target);
  }
}

TEST_F(UpdateDownload, ChunksGrowTheFileAndInstallChecksIt) {
  EXPECT_EQ(error_of(append_update_chunk(slot_, "SGVsbG8=")), "no download in progress");
  EXPECT_EQ(error_of(ready_installer(slot_, root_)), "no download in progress");

  const std::string path = begin_update(slot_, "v.AppImage", 8, root_).value();
  EXPECT_EQ(error_of(ready_installer(slot_, root_)), "incomplete download");  // still empty

  auto first = append_update_chunk(slot_, "SGVsbG8=");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->received, 5u);
  EXPECT_EQ(first->total, 8u);
  EXPECT_EQ(first->percent, 63);
  EXPECT_EQ(error_of(append_update_chunk(slot_, "SGVs-G8=")), "bad base64");
  EXPECT_EQ(error_of(append_update_chunk(slot_, std::string(kMaxChunkChars + 1, 'A'))), "chunk too large");
  auto empty = append_update_chunk(slot_, "");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->received, 5u);
  EXPECT_EQ(error_of(ready_installer(slot_, root_)), "size mismatch");

  ASSERT_TRUE(append_update_chunk(slot_, "ISEh").has_value());
  EXPECT_EQ(file_text(path), "Hello!!!");
  auto ready = ready_installer(slot_, root_);
  ASSERT_TRUE(ready.has_value()) << ready.error();
  EXPECT_EQ(ready->update.path, path);
  EXPECT_EQ(ready->update.received, 8u);
  EXPECT_TRUE(slot_.pending.has_value());  // the slot stays armed

  // Changed under us: longer than received, then a link in its place.
  std::ofstream(path, std::ios::app) << "x";
  EXPECT_EQ(error_of(ready_installer(slot_, root_)), "incomplete download");
  fs::remove(path);
  EXPECT_EQ(error_of(append_update_chunk(slot_, "SGVsbG8=")), "No such file or directory");
  EXPECT_EQ(slot_.pending->received, 8u);
  const fs::path decoy = root_ / "decoy";
  std::ofstream(decoy) << "Hello!!!";
  fs::create_symlink(decoy, path);
  EXPECT_EQ(error_of(ready_installer(slot_, root_)), "incomplete download");
  EXPECT_FALSE(append_update_chunk(slot_, "SGVsbG8=").has_value());
  EXPECT_EQ(file_text(decoy), "Hello!!!");
}

TEST_F(UpdateDownload, ChunkOfAtMostTheBoundIsTaken) {
  const struct {
    std::size_t chars;
    std::string answer;  // the bytes received, or the error
  } cases[] = {
      {kMaxChunkChars, std::to_string(kMaxChunkChars / 4 * 3)},
      {kMaxChunkChars + 1, "chunk too large"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(begin_update(slot_, "big.deb", 0, root_).has_value());
    auto appended = append_update_chunk(slot_, std::string(c.chars, 'A'));
    EXPECT_EQ(appended ? std::to_string(appended->received) : appended.error(), c.answer) << c.chars;
  }
}

TEST_F(UpdateDownload, InstallerFileNotOursAloneIsNeitherWrittenNorStarted) {
  const struct {
    const char* name;
    std::function<bool(const fs::path&)> plant;  // false: the case cannot be made here
  } cases[] = {
      {"second name", [&](const fs::path& path) { fs::create_hard_link(path, root_ / "second"); return true; }},
      {"another owner", [&](const fs::path& path) {
         return ::geteuid() != kOtherUser && ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
       }},
  };
  for (const auto& c : cases) {
    const fs::path path = begin_update(slot_, "v.AppImage", 0, root_).value();
    ASSERT_TRUE(append_update_chunk(slot_, "QUJD").has_value());
    if (!c.plant(path)) {
      std::cerr << "skipped " << c.name << ": cannot give a file to another user here\n";
      continue;
    }
    EXPECT_EQ(error_of(append_update_chunk(slot_, "QUJD")), "installer file is not ours") << c.name;
    EXPECT_EQ(slot_.pending->received, 3u) << c.name;
    EXPECT_EQ(file_text(path), "ABC") << c.name;
    EXPECT_EQ(error_of(ready_installer(slot_, root_)), "installer file is not ours") << c.name;
    EXPECT_EQ(mode_of(path), 0600u) << c.name;  // not made executable either
    std::error_code ignored;
    fs::remove(root_ / "second", ignored);
  }
}

// Another local user plants a link to a file of theirs under the
// installer's name while our folder is open to all, and rewrites their file
// after the last chunk, keeping its size: none of it reaches what runs.
TEST_F(UpdateDownload, FilePlantedByAnotherUserIsNeitherWrittenNorRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // A place the other user can reach: the test's own folder may not be.
  std::string shared_name = "/tmp/update-planted-XXXXXX";
  ASSERT_NE(::mkdtemp(shared_name.data()), nullptr);
  const RemovedAtEnd removed{shared_name};
  const fs::path& shared = removed.path;
  const fs::path root = shared / "tmp";
  const fs::path dir = update_download_dir(root);
  const fs::path theirs = shared / "theirs";
  const fs::path own = theirs / "own";
  const fs::path record = shared / "ran";
  const std::string ours = recording_script(record, "ours");
  const std::string evil = recording_script(record, "evil");
  ASSERT_EQ(ours.size(), evil.size());
  fs::create_directories(dir);
  fs::create_directories(theirs);
  for (const fs::path& open_to_all : {shared, root}) ASSERT_EQ(::chmod(open_to_all.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_TRUE(as_other_user([&] {
    std::ofstream(own) << evil;
    return ::chmod(own.c_str(), 0755) == 0 && ::link(own.c_str(), (dir / "Setup.AppImage").c_str()) == 0;
  }));

  const std::string path = begin_update(slot_, "Setup.AppImage", ours.size(), root).value();
  EXPECT_EQ(mode_of(dir), 0700u);
  ASSERT_TRUE(append_update_chunk(slot_, base64(ours)).has_value());
  ASSERT_TRUE(as_other_user([&] {
    std::fstream rewrite(own, std::ios::in | std::ios::out | std::ios::binary);
    rewrite << evil;
    return rewrite.good();
  }));
  EXPECT_EQ(file_text(own), evil);
  EXPECT_EQ(fs::hard_link_count(own), 1u);
  EXPECT_EQ(file_text(path), ours);

  auto ready = ready_installer(slot_, root);
  ASSERT_TRUE(ready.has_value()) << ready.error();
  ASSERT_TRUE(start_installer(*ready).has_value());
  EXPECT_EQ(record_text(record), "ours\n");
}

// A name that points at another file by the time of the start does not
// change what runs: the file that was checked does.
TEST_F(UpdateDownload, WhatStartsIsTheFileThatWasChecked) {
  const fs::path record = root_.parent_path() / "ran";
  const std::string checked = recording_script(record, "checked");
  const std::string path = begin_update(slot_, "v.AppImage", checked.size(), root_).value();
  ASSERT_TRUE(append_update_chunk(slot_, base64(checked)).has_value());
  auto ready = ready_installer(slot_, root_);
  ASSERT_TRUE(ready.has_value()) << ready.error();

  const fs::path swapped = dir_ / "swapped";
  std::ofstream(swapped) << recording_script(record, "swapped");
  fs::permissions(swapped, fs::perms::owner_all);
  fs::rename(swapped, path);
  ASSERT_TRUE(start_installer(*ready).has_value());
  EXPECT_EQ(record_text(record), "checked\n");
}

TEST_F(UpdateDownload, UnknownTotalAcceptsAnyCompleteFileAndBeginTruncates) {
  const std::string path = begin_update(slot_, "v.deb", 0, root_).value();
  auto progress = append_update_chunk(slot_, "QUJD");
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->percent, -1);
  EXPECT_TRUE(ready_installer(slot_, root_).has_value());
  // The same name again: the file is emptied and counting starts over.
  EXPECT_EQ(begin_update(slot_, "v.deb", 0, root_).value(), path);
  EXPECT_EQ(file_text(path), "");
  EXPECT_EQ(slot_.pending->received, 0u);
  // Another name leaves the first file on disk.
  ASSERT_TRUE(append_update_chunk(slot_, "QUJD").has_value());
  ASSERT_TRUE(begin_update(slot_, "w.deb", 0, root_).has_value());
  EXPECT_EQ(file_text(path), "ABC");
}

TEST_F(UpdateDownload, AHolderThatFailedPoisonsTheSlot) {
  ASSERT_TRUE(begin_update(slot_, "v.deb", 0, root_).has_value());
  try {
    auto held = UpdateSlotLock::take(slot_);
    throw std::runtime_error("failed while holding the slot");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(error_of(begin_update(slot_, "v.deb", 0, root_)), "state poisoned");
  EXPECT_EQ(error_of(append_update_chunk(slot_, "QUJD")), "state poisoned");
  EXPECT_EQ(error_of(ready_installer(slot_, root_)), "state poisoned");
  EXPECT_EQ(error_of(append_update_chunk(slot_, "!")), "bad base64");  // decoding comes first
}

}  // namespace
}  // namespace velko
