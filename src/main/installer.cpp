#include "shell/installer.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "shell/fatal.h"
#include "shell/unicode_text.h"

namespace velko {
namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

InstallerCommand installer_command(const std::string& path) {
  const std::string name = ascii_lower(text::to_valid_utf8(std::filesystem::path(path).filename().string()));
  if (name.ends_with(".exe") || name.ends_with(".msi")) {
    return {ChildSpec{.program = path, .args = {"/S", "/UPDATE", "/R"}, .quiet = true}, false, true};
  }
  if (name.ends_with(".appimage")) return {ChildSpec{.program = path, .quiet = true}, true, true};
  return {ChildSpec{.program = "xdg-open", .args = {path}, .search_path = true, .quiet = true}, false, false};
}

std::expected<void, std::string> start_installer(const ReadyInstaller& installer) {
  InstallerCommand command = installer_command(installer.update.path);
  // On the file that was checked, not on whatever the name points at now.
  if (command.make_executable) (void)::fchmod(installer.file.get(), 0755);
  if (command.run_checked_file) command.child.exec_fd = installer.file.get();
  auto started = start_child(command.child);
  if (!started) return std::unexpected("Failed to start installer: " + started.error());
  return {};
}

void exit_after_installer_launch(fw::App app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  if (app.exit(0)) return;
  // The loop is gone already: nothing is left to end but the process.
  fw::end_process(0);
}

void start_exit_after_installer(const fw::App& app) {
  try {
    std::thread(&exit_after_installer_launch, app).detach();
  } catch (const std::system_error& error) {
    fatal("failed to spawn thread", error.what());
  }
}

}  // namespace velko
