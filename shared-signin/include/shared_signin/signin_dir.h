// The per-user sign-in directory that every desktop program of the product
// shares: it holds "device.lock" and "signed-out-at".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace signin {

// Computed afresh at each call from the environment; creates nothing.
//   VELKO_SIGNIN_DIR when set and not empty (raw bytes, used as given);
//   else XDG_RUNTIME_DIR when set and not empty, else TMPDIR when set (even
//   empty), else "/tmp"; joined with "velko-signin-" and eight lower-case hex
//   digits of signin_dir_hash(HOME), HOME counting as "" when unset or not
//   valid UTF-8.
[[nodiscard]] std::filesystem::path signin_dir();

// The 32-bit hash of the directory name: the low half of 64-bit FNV-1a
// (start 0x84222325, multiply by 0x1b3, wrapping). Other programs compute
// the same name, so this is part of the shared contract.
[[nodiscard]] std::uint32_t signin_dir_hash(std::string_view bytes) noexcept;

}  // namespace signin
