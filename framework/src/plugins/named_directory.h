// Named directories of the user and of the application ("download",
// "appConfig", ...), found the XDG way: base-directory variables, the
// user-dirs.dirs file, then the usual folders under the home directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.h"

namespace fw::detail {

// What the resolution reads, so that tests can hand in their own.
struct DirectoryEnv {
  std::function<std::optional<std::string>(std::string_view name)> getenv;
  // The content of a file, nullopt when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::string home_fallback;  // the account's home when HOME is unset
  std::string executable;     // the running program's path
  std::string identifier;     // the application identifier
};

// The process's own environment and files.
[[nodiscard]] DirectoryEnv process_directory_env(std::string identifier);

// The absolute path of the named directory; fails on an unknown name and on
// a directory this system does not define (e.g. no XDG_RUNTIME_DIR).
[[nodiscard]] Result<std::string> resolve_named_directory(std::string_view name,
                                                          const DirectoryEnv& env);

}  // namespace fw::detail
