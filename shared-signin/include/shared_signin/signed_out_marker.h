// "signed-out-at": the time of the latest sign-out of the shared session, in
// milliseconds since the Unix epoch, as decimal text and "\n". It only ever
// grows; every running desktop program of the product watches it to notice a
// sign-out made elsewhere.
#pragma once

#include <cstdint>
#include <filesystem>

namespace signin {

// The marker's value: the file's text, trimmed of Unicode white space, as a
// signed 64-bit decimal ("+" or "-" allowed). Anything else (no file, a
// symbolic link or other non-regular file, a file of another user, not
// UTF-8, not a number, out of range) is 0, and so is every marker of a
// directory that is a symbolic link or belongs to another user. Never fails
// and never blocks.
[[nodiscard]] std::int64_t read_signed_out_at(const std::filesystem::path& directory) noexcept;

// Advances the marker to the larger of now_ms() and the previous value + 1
// (wrapping at the top of the range), creating the directory when missing.
// Every failure is ignored, and nothing is written into a directory of
// another user or one that is a symbolic link, through a link or in place of
// anything but a regular file; a marker of another user counts as none and is
// replaced. The text is written to a new file beside the marker and
// renamed over it, so that readers never see an empty or partial marker.
// The caller holds device.lock.
void write_signed_out_at(const std::filesystem::path& directory) noexcept;

}  // namespace signin
