// The sign-in directory may fall back to the shared temporary folder, where
// another user could have made it first, or put a symbolic link to a folder
// of theirs in its place. Every reader and writer of the directory goes
// through one rule: it is used only when it is a directory of the calling
// user reached without a link, and then only through a descriptor of that
// very directory, so that swapping the name for something else after the
// check changes nothing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "unique_fd.h"

namespace signin::detail {

// Opens `directory` itself, creating nothing. Refused (a message text) when
// its last component is a symbolic link, when it is no directory, and when it
// belongs to another user than the effective one.
[[nodiscard]] std::expected<UniqueFd, std::string> open_private_dir(const std::filesystem::path& directory);

// Creates `directory` with all missing parents (0777 before the umask; an
// existing one is fine), then opens it as open_private_dir does. With
// `tighten_mode` its mode is then set to 0700 through the descriptor (result
// ignored).
[[nodiscard]] std::expected<UniqueFd, std::string> prepare_private_dir(const std::filesystem::path& directory,
                                                                       bool tighten_mode);

}  // namespace signin::detail
