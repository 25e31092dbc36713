/*
 * Maps directory names to absolute paths, reading variables and files only through the
 * DirectoryEnv it is given. The user's media folders come from user-dirs.dirs, which is looked up
 * below the config directory; the other names build on base-directory variables, the home
 * directory or the program's path. Application directories add the identifier to one of those
 * bases. A variable counts only when it holds an absolute path, so an empty one is treated like an
 * unset one.
 */
#include "plugins/named_directory.h"

#include <glib.h>

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

#include "plugins/path_ops.h"

namespace fw::detail {
namespace {

// A directory's path: normalized, without a trailing slash.
std::string tidy(const std::string& path) {
  std::string out = path_ops::normalize(path);
  // The size check keeps the root "/" whole, while "/srv/data/" becomes "/srv/data".
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string home_dir(const DirectoryEnv& env) {
  auto home = env.getenv("HOME");
  // The fallback is returned as it stands, without passing through tidy.
  return home && path_ops::is_absolute(*home) ? tidy(*home) : env.home_fallback;
}

// An XDG base-directory variable; relative values are invalid and ignored.
std::string base_dir(const DirectoryEnv& env, std::string_view variable, std::string_view fallback) {
  auto value = env.getenv(variable);
  if (value && path_ops::is_absolute(*value)) return tidy(*value);
  // With HOME set to "/home/u/" and XDG_DATA_HOME unset, data_home gives "/home/u/.local/share".
  return tidy(home_dir(env) + "/" + std::string(fallback));
}

std::string config_home(const DirectoryEnv& env) { return base_dir(env, "XDG_CONFIG_HOME", ".config"); }
std::string data_home(const DirectoryEnv& env) { return base_dir(env, "XDG_DATA_HOME", ".local/share"); }
std::string cache_home(const DirectoryEnv& env) { return base_dir(env, "XDG_CACHE_HOME", ".cache"); }

// The value of `key` in user-dirs.dirs, with $HOME expanded; lines look like
// XDG_MUSIC_DIR="$HOME/Music" and only "$HOME/..." or absolute paths count.
std::optional<std::string> user_dir(const DirectoryEnv& env, std::string_view key) {
  auto text = env.read_file(config_home(env) + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  // Later matching lines overwrite this, so the last usable entry wins, as it would if a shell
  // read the file.
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // The key must be followed directly by an equals sign and a double quote, which also rules out
    // comment lines and longer keys that merely start the same way.
    if (!rest.starts_with(key) || rest.substr(key.size(), 2) != "=\"") continue;
    rest.remove_prefix(key.size() + 2);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // A backslash makes the next character literal, so an escaped quote does not end the value.
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value += rest[++i];
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        value += rest[i];
      }
    }
    // A value without its closing quote is ignored, and an earlier valid entry stays in force.
    if (!closed) continue;
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      // Dropping the five characters of "$HOME" leaves "/Music" from "$HOME/Music", or nothing
      // when the value is "$HOME" alone.
      found = tidy(home_dir(env) + value.substr(5));
    } else if (path_ops::is_absolute(value)) {
      found = tidy(value);
    }
  }
  return found;
}

Result<std::string> special_dir(const DirectoryEnv& env, std::string_view name, std::string_view key) {
  if (auto dir = user_dir(env, key)) return *dir;
  // Desktop is the one folder with a default when user-dirs.dirs lacks it.
  if (key == "XDG_DESKTOP_DIR") return tidy(home_dir(env) + "/Desktop");
  return fail("the " + std::string(name) + " directory is not set up on this system");
}

Result<std::string> app_dir(const DirectoryEnv& env, const std::string& base, std::string_view tail = {}) {
  // With an empty identifier the result would be the base directory itself, which other programs
  // share.
  if (env.identifier.empty()) return fail("the application has no identifier");
  std::string dir = base + "/" + env.identifier;
  if (!tail.empty()) dir += "/" + std::string(tail);
  return tidy(dir);
}

}  // namespace

DirectoryEnv process_directory_env(std::string identifier) {
  DirectoryEnv env;
  env.getenv = [](std::string_view name) -> std::optional<std::string> {
    // The view need not end in a NUL, which g_getenv requires, hence the temporary string.
    const char* value = g_getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  env.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
  };
  env.home_fallback = g_get_home_dir();
  // GLib allocates the link text and the caller frees it. If the link cannot be read, executable
  // stays empty and "resource" fails later.
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    env.executable = exe;
    g_free(exe);
  }
  env.identifier = std::move(identifier);
  return env;
}

Result<std::string> resolve_named_directory(std::string_view name, const DirectoryEnv& env) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> special{{
      {"audio", "XDG_MUSIC_DIR"},
      {"desktop", "XDG_DESKTOP_DIR"},
      {"document", "XDG_DOCUMENTS_DIR"},
      {"download", "XDG_DOWNLOAD_DIR"},
      {"picture", "XDG_PICTURES_DIR"},
      {"public", "XDG_PUBLICSHARE_DIR"},
      {"template", "XDG_TEMPLATES_DIR"},
      {"video", "XDG_VIDEOS_DIR"},
  }};
  // These names are settled first; apart from "desktop", they fail when user-dirs.dirs has no
  // usable entry.
  for (const auto& [known, key] : special) {
    if (name == known) return special_dir(env, name, key);
  }
  if (name == "home") return home_dir(env);
  if (name == "config") return config_home(env);
  if (name == "data" || name == "localData") return data_home(env);
  if (name == "cache") return cache_home(env);
  if (name == "font") return tidy(data_home(env) + "/fonts");
  if (name == "executable") {
    auto bin = env.getenv("XDG_BIN_HOME");
    if (bin && path_ops::is_absolute(*bin)) return tidy(*bin);
    return tidy(home_dir(env) + "/.local/bin");
  }
  if (name == "runtime") {
    auto runtime = env.getenv("XDG_RUNTIME_DIR");
    if (runtime && path_ops::is_absolute(*runtime)) return tidy(*runtime);
    // Unlike the other base directories, this one has no fallback under the home directory.
    return fail("the runtime directory is not set up on this system");
  }
  if (name == "temp") {
    auto tmp = env.getenv("TMPDIR");
    return tmp && path_ops::is_absolute(*tmp) ? tidy(*tmp) : std::string("/tmp");
  }
  if (name == "resource") {
    if (env.executable.empty()) return fail("the program's own folder is unknown");
    // For the program "/opt/tool/bin/tool" this gives "/opt/tool/bin".
    return path_ops::dirname(env.executable);
  }
  if (name == "appConfig") return app_dir(env, config_home(env));
  if (name == "appData" || name == "appLocalData") return app_dir(env, data_home(env));
  if (name == "appCache") return app_dir(env, cache_home(env));
  if (name == "appLog") return app_dir(env, data_home(env), "logs");
  return fail("unknown directory `" + std::string(name) + "`");
}

}  // namespace fw::detail
