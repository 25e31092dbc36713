// POSIX path text operations. They look at the text only and never at the
// file system, so "a/../b" is "b" whether or not "a" is a symbolic link.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace fw::detail::path_ops {

// Collapses repeated slashes, "." and ".." (never above the root); keeps a
// trailing slash; "" becomes ".".
[[nodiscard]] std::string normalize(std::string_view path);
// Joins the non-empty parts with "/" and normalizes; no parts gives ".".
[[nodiscard]] std::string join(std::span<const std::string> parts);
// The absolute path the parts name, taken right to left until one is
// absolute, in front of `cwd` otherwise; no trailing slash.
[[nodiscard]] std::string resolve(std::span<const std::string> parts, std::string_view cwd);
// dirname(3): "/a/b/" -> "/a", "a" -> ".", "/" -> "/", "" -> ".".
[[nodiscard]] std::string dirname(std::string_view path);
// basename(3): "/a/b/" -> "b", "/" -> "/", "" -> ""; `suffix` is removed
// when the name ends with it and is longer than it.
[[nodiscard]] std::string basename(std::string_view path, std::string_view suffix = {});
// The base name's extension from its last dot ("a.tar.gz" -> ".gz"); a
// leading dot does not count (".bashrc" -> "").
[[nodiscard]] std::string extname(std::string_view path);
[[nodiscard]] bool is_absolute(std::string_view path) noexcept;

}  // namespace fw::detail::path_ops
