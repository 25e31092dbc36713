// The path plugin: POSIX path texts and named directories. Arguments:
// resolve_directory {directory, path?}; resolve and join {paths: [string]};
// normalize, dirname, extname, is_absolute {path}; basename {path, ext?}.
#include <glib.h>

#include <array>

#include "plugins/named_directory.h"
#include "plugins/path_ops.h"
#include "plugins/plugin_call.h"
#include "plugins/plugin_table.h"

namespace fw::detail {
namespace {

// Runs op on the "path" argument and answers with its result.
template <class Op>
void with_path(const Invoke& call, Op op) {
  // A missing or mistyped argument rejects the call before op runs. The result of op goes to
  // resolve with its own type, so is_absolute answers with a boolean and the others with text.
  auto path = call.arg_string("path");
  if (!path) return call.reject(path.error().message);
  call.resolve(op(*path));
}

void resolve_directory(const Invoke& call) {
  auto name = call.arg_string("directory");
  if (!name) return call.reject(name.error().message);
  auto tail = call.arg_opt_string("path");
  if (!tail) return call.reject(tail.error().message);
  // The environment is gathered anew for each call, so a changed variable or user-dirs.dirs takes
  // effect at once.
  auto dir = resolve_named_directory(*name, process_directory_env(call.app().context().settings.app_identifier));
  if (!dir) return call.reject(dir.error().message);
  // An absent tail and an empty one both give the plain directory. An absolute tail is still
  // appended: "/home/u" and "/x" give "/home/u/x".
  if (*tail && !(*tail)->empty()) {
    const std::array<std::string, 2> parts{*dir, **tail};
    return call.resolve(path_ops::join(parts));
  }
  call.resolve(*dir);
}

void resolve(const Invoke& call) {
  auto paths = arg_string_list(call, "paths");
  if (!paths) return call.reject(paths.error().message);
  // GLib allocates this string; it may be freed once path_ops::resolve has built its own result.
  gchar* cwd = g_get_current_dir();
  std::string resolved = path_ops::resolve(*paths, cwd);
  g_free(cwd);
  call.resolve(resolved);
}

void join(const Invoke& call) {
  auto paths = arg_string_list(call, "paths");
  if (!paths) return call.reject(paths.error().message);
  call.resolve(path_ops::join(*paths));
}

void normalize(const Invoke& call) {
  with_path(call, [](const std::string& p) { return path_ops::normalize(p); });
}
void dirname(const Invoke& call) {
  with_path(call, [](const std::string& p) { return path_ops::dirname(p); });
}
void extname(const Invoke& call) {
  with_path(call, [](const std::string& p) { return path_ops::extname(p); });
}
void is_absolute(const Invoke& call) {
  with_path(call, [](const std::string& p) { return path_ops::is_absolute(p); });
}

void basename(const Invoke& call) {
  auto ext = call.arg_opt_string("ext");
  if (!ext) return call.reject(ext.error().message);
  // Capturing ext by reference works because with_path runs the lambda before it returns.
  with_path(call, [&](const std::string& p) { return path_ops::basename(p, ext->value_or("")); });
}

// The array size must match the entries: a larger number would add empty ones with a null
// function.
constexpr std::array<PluginCommand, 8> kCommands{{
    {"basename", basename},
    {"dirname", dirname},
    {"extname", extname},
    {"is_absolute", is_absolute},
    {"join", join},
    {"normalize", normalize},
    {"resolve", resolve},
    {"resolve_directory", resolve_directory},
}};

}  // namespace

constinit const PluginTable path_plugin{"path", kCommands};

}  // namespace fw::detail
