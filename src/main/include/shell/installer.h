// Starting a downloaded installer, and the program's exit after it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <framework/framework.h>

#include "shell/child_process.h"
#include "shell/update_download.h"

namespace velko {

// What runs an installer file, by the ASCII lower-cased last component of
// its path: ".exe" and ".msi" the file itself with "/S", "/UPDATE", "/R";
// ".appimage" the file itself with no arguments, made executable first;
// anything else `xdg-open` from the search path with the path. A file run
// itself runs from the descriptor that was checked, not by its path.
struct InstallerCommand {
  ChildSpec child;
  bool make_executable = false;
  bool run_checked_file = false;
};
[[nodiscard]] InstallerCommand installer_command(const std::string& path);

// Starts the checked installer with standard output and error on /dev/null;
// "Failed to start installer: " and the system's message when it cannot be.
[[nodiscard]] std::expected<void, std::string> start_installer(const ReadyInstaller& installer);

// Leaves the installer the field: 0.9 s later the event loop ends with status
// 0, or, when it has ended already, the process exits 0 itself. Runs on a
// detached thread of its own; a thread that cannot be started is fatal.
void exit_after_installer_launch(fw::App app);
void start_exit_after_installer(const fw::App& app);

}  // namespace velko
