/*
 * Works on path texts alone and never touches the file system, so symbolic links are not followed
 * when ".." is applied. clean_segments reduces a path to its meaningful segments and join_segments
 * puts them back together; normalize and resolve add the slashes that this drops. join builds on
 * normalize, and extname on basename.
 */
#include "plugins/path_ops.h"

#include <vector>

namespace fw::detail::path_ops {
namespace {

// The segments of `path` with "." and empty ones gone and ".." applied;
// leading ".." stay for relative paths and vanish at the root.
std::vector<std::string_view> clean_segments(std::string_view path, bool absolute) {
  // The segments are views into path, so its text must outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      // Relative "a/../../b" becomes "../b": the first ".." removes "a" and the second has nothing
      // left to remove, so it stays. Absolute "/a/../../b" ends up with just "b".
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute) {
        out.push_back(segment);
      }
    } else if (!segment.empty() && segment != ".") {
      out.push_back(segment);
    }
    start = end + 1;
  }
  return out;
}

std::string join_segments(const std::vector<std::string_view>& segments) {
  std::string out;
  for (std::string_view segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) noexcept { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  // Remembered here because clean_segments loses it: "a/b/" keeps its slash, and "a/../" becomes
  // "./".
  const bool trailing = path.back() == '/';
  std::string out = join_segments(clean_segments(path, absolute));
  if (absolute) return out.empty() ? "/" : "/" + out + (trailing ? "/" : "");
  if (out.empty()) return trailing ? "./" : ".";
  return trailing ? out + "/" : out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  // An absolute later part does not start over as it does in resolve: "/a" and "/b" give "/a/b".
  // With no non-empty part the answer is ".".
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  // The last absolute part starts the path; the parts before it do not count.
  std::size_t first = parts.size();
  while (first > 0 && !is_absolute(parts[first - 1])) --first;
  // The loop stops one past the last absolute part, or at 0. For "/a", "/b", "c" it stops at 2, so
  // joining starts at index 1 and gives "/b/c".
  const bool absolute = first > 0;
  if (absolute) --first;
  // Joined once, left to right: the work grows with the input, not its square.
  std::string resolved = absolute ? std::string() : std::string(cwd);
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    if (!resolved.empty()) resolved += '/';
    resolved += parts[i];
  }
  return "/" + join_segments(clean_segments(resolved, true));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = strip_trailing_slashes(path);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeping the slash lets "/a" yield "/" rather than an empty text; stripping then turns "/a//"
  // from "/a//b" into "/a".
  path = strip_trailing_slashes(path.substr(0, slash + 1));
  return std::string(path);
}

std::string basename(std::string_view path, std::string_view suffix) {
  if (path.empty()) return "";
  path = strip_trailing_slashes(path);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The name must be longer than the suffix, so ".txt" with the suffix ".txt" stays whole.
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".profile" has none. The last dot of
  // ".." is at index 1, so it needs its own test.
  if (dot == std::string::npos || dot == 0 || name == ".." || name == "/") return "";
  return name.substr(dot);
}

}  // namespace fw::detail::path_ops
