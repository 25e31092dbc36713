// The sign-in directory may fall back to the shared temporary folder, where
// another user could have made it first. Writers go through this check so
// that they never write into a folder that is not the calling user's own.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace signin::detail {

// Creates `directory` with all missing parents (0777 before the umask; an
// existing one is fine), then requires it to be a directory owned by the
// effective user. With `tighten_mode` its mode is then set to 0700 (result
// ignored). The error is a message text.
[[nodiscard]] std::expected<void, std::string> prepare_private_dir(const std::filesystem::path& directory,
                                                                   bool tighten_mode);

}  // namespace signin::detail
