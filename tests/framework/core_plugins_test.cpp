// The core plugins' parts that need no window: POSIX path texts, named
// directories from XDG variables and user-dirs.dirs, the command tables
// against the framework's command list, and answers of the commands that
// only look at their arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "core_plugins.h"
#include "framework/framework.h"
#include "plugins/named_directory.h"
#include "plugins/path_ops.h"
#include "plugins/plugin_table.h"
#include "reply_state.h"

namespace {

namespace ops = fw::detail::path_ops;

// One path text and the answer expected for it, for the tables of operations that take a single
// argument.
struct OneArg {
  std::string in;
  std::string out;
};

// A `..` cancels the part before it. In a/../.. the first one cancels a and the second has nothing
// left to cancel, so it stays and the answer is `..`; under a root it is dropped instead, as in
// /../a, which gives /a. A trailing slash survives, so a/../ gives ./ where a/.. gives a plain
// dot.
TEST(PathOps, Normalize) {
  const std::vector<OneArg> cases{
      {"", "."},           {".", "."},           {"./", "./"},         {"a/b/../c", "a/c"},
      {"a//b///c", "a/b/c"}, {"/a/./b/", "/a/b/"}, {"/../a", "/a"},      {"/..", "/"},
      {"//", "/"},         {"../../a", "../../a"}, {"a/../..", ".."},    {"a/..", "."},
      {"a/../", "./"},     {"/a/b/c/../../d", "/a/d"}, {"./a/./b", "a/b"}, {"..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(ops::normalize(c.in), c.out) << c.in;
}

// Trailing slashes are ignored before the last part is cut off, so /a/b/ gives /a and not /a/b.
// The slashes in front of that part go with it: a//b gives a. A root is kept, as //a gives /, and
// a path without a folder gives a dot.
TEST(PathOps, Dirname) {
  const std::vector<OneArg> cases{
      {"", "."},      {"a", "."},     {"/", "/"},       {"///", "/"},     {"/a", "/"},
      {"/a/b", "/a"}, {"/a/b/", "/a"}, {"a/b//", "a"},  {"a//b", "a"},    {"//a", "/"},
      {"../a", ".."}, {"a/", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(ops::dirname(c.in), c.out) << c.in;
}

// The suffix is compared as plain text at the end of the last part: .htm does not match b.html,
// and .gz takes only the end of a.tar.gz. A trailing slash does not make the name empty, so /a/b/
// gives b.
TEST(PathOps, BasenameAndSuffix) {
  struct Case {
    std::string path, suffix, out;
  };
  const std::vector<Case> cases{
      {"", "", ""},
      {"/", "", "/"},
      {"/a/b.html", "", "b.html"},
      {"/a/b/", "", "b"},
      {"b", "", "b"},
      {"/a/b.html", ".html", "b"},
      {"/a/b.html", "b.html", "b.html"},  // the suffix never takes the whole name
      {"/a/b.html", ".htm", "b.html"},
      {"a.tar.gz", ".gz", "a.tar"},
  };
  for (const auto& c : cases) EXPECT_EQ(ops::basename(c.path, c.suffix), c.out) << c.path << " " << c.suffix;
}

// The last dot of the last part counts, unless it is the first character of the name: .bashrc has
// no extension, .a.md has .md. A dot in a folder name does not count, so /a.b/c gives nothing,
// while a final dot is an extension by itself. A trailing slash is ignored.
TEST(PathOps, Extname) {
  const std::vector<OneArg> cases{
      {"index.html", ".html"}, {"a.tar.gz", ".gz"}, {".bashrc", ""}, {".a.md", ".md"}, {"noext", ""},
      {"end.", "."},           {"/a.b/c", ""},      {"/a/c.d/", ".d"}, {"..", ""},    {"/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ops::extname(c.in), c.out) << c.in;
}

TEST(PathOps, JoinResolveAbsolute) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(ops::join(Parts{}), ".");
  EXPECT_EQ(ops::join(Parts{"", ""}), ".");
  // The parts make /a/b/../c, where `..` cancels b.
  EXPECT_EQ(ops::join(Parts{"/a", "b", "../c"}), "/a/c");
  // A leading slash in a later part does not start again from the root; join only glues and
  // normalizes. Its trailing slash is kept.
  EXPECT_EQ(ops::join(Parts{"a/", "/b/"}), "a/b/");
  EXPECT_EQ(ops::join(Parts{"a", "", "b"}), "a/b");

  EXPECT_EQ(ops::resolve(Parts{}, "/work/dir"), "/work/dir");
  // Unlike join, resolve drops the trailing slash, both of the last part and of the working
  // directory.
  EXPECT_EQ(ops::resolve(Parts{"a", "b/"}, "/work/dir/"), "/work/dir/a/b");
  // The last absolute part wins: /y discards /x and the working directory, and z is then added to
  // it.
  EXPECT_EQ(ops::resolve(Parts{"/x", "/y", "z"}, "/cwd"), "/y/z");
  // The empty part is skipped, and the climb out of /x stops at the root although two more `..`
  // follow.
  EXPECT_EQ(ops::resolve(Parts{"/x", "", "../../.."}, "/cwd"), "/");
  EXPECT_EQ(ops::resolve(Parts{"../up"}, "/cwd/sub"), "/cwd/up");

  EXPECT_TRUE(ops::is_absolute("/"));
  // The leading slash alone decides; the path need not be in normal form.
  EXPECT_TRUE(ops::is_absolute("//a"));
  EXPECT_FALSE(ops::is_absolute(""));
  EXPECT_FALSE(ops::is_absolute("a/b"));
  EXPECT_FALSE(ops::is_absolute("./a"));
}

// A page may send many parts: the work, here the bytes allocated, grows with
// the input and not with its square.
TEST(PathOps, JoinAndResolveWorkInProportionToTheirInput) {
  constexpr std::size_t kParts = 20000;
  // Built before the counting starts, so the input itself is not part of the measured bytes.
  const std::vector<std::string> parts(kParts, "a");
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::size_t length;
  };
  // join gives 20000 letters and 19999 slashes, 39999 characters. resolve gives the 4 characters
  // of /cwd and then 20000 times /a, 40004 in all. Checking the length shows that the cheap run
  // also did the whole work.
  const Case cases[] = {
      {"join", [&] { return ops::join(parts); }, 2 * kParts - 1},
      {"resolve", [&] { return ops::resolve(parts, "/cwd"); }, 4 + 2 * kParts},
  };
  for (const auto& c : cases) {
    std::size_t allocated = 0;
    std::string out;
    {
      // Counts only until the end of this block, so what the expectations below allocate is left
      // out.
      fwtest::AllocationCount count(allocated);
      out = c.run();
    }
    EXPECT_EQ(out.size(), c.length) << c.name;
    // The bound is 200 bytes a part, 4,000,000 in all. Copying the whole result again for each
    // part would take 1 + 3 + 5 and so on up to 39999 bytes, which is 20000 squared, or
    // 400,000,000.
    EXPECT_LT(allocated, 200 * kParts) << c.name;
  }
}

// An environment of the test's own making.
fw::detail::DirectoryEnv make_env(std::map<std::string, std::string> vars, std::optional<std::string> user_dirs,
                                  std::string identifier = "org.example.app") {
  fw::detail::DirectoryEnv env;
  // The lambda holds its own copy of the variables, so the environment stays usable after make_env
  // has returned.
  env.getenv = [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  // The default is fixed to /home/u and not taken from HOME. A test that supplies file text must
  // therefore use that home or set XDG_CONFIG_HOME, or the file will not be found.
  const std::string config = vars.contains("XDG_CONFIG_HOME") ? vars["XDG_CONFIG_HOME"] : "/home/u/.config";
  env.read_file = [user_dirs, expected = config + "/user-dirs.dirs"](const std::string& path)
      -> std::optional<std::string> {
    // Any other path reads as a missing file, so a lookup in the wrong folder shows up as a
    // directory that is not set up.
    if (path != expected) return std::nullopt;
    return user_dirs;
  };
  // No test here sets HOME to this value, so an answer below /passwd/home proves that the fallback
  // was taken.
  env.home_fallback = "/passwd/home";
  // The resource directory is the folder of this path, /opt/app/bin.
  env.executable = "/opt/app/bin/program";
  env.identifier = std::move(identifier);
  return env;
}

// Folds success and failure into one text, so that a single table can hold both; a failure starts
// with "error: ".
std::string resolved(std::string_view name, const fw::detail::DirectoryEnv& env) {
  auto dir = fw::detail::resolve_named_directory(name, env);
  return dir ? *dir : "error: " + dir.error().message;
}

// Runs one table of names against five environments: all variables set, only HOME set, relative
// values, no HOME, and a HOME with surplus slashes.
TEST(NamedDirectory, XdgVariablesAndTheirFallbacks) {
  const auto set = make_env({{"HOME", "/home/u"},
                             {"XDG_CONFIG_HOME", "/x/config"},
                             {"XDG_DATA_HOME", "/x/data/"},
                             {"XDG_CACHE_HOME", "/x/cache"},
                             {"XDG_RUNTIME_DIR", "/run/user/7"},
                             {"XDG_BIN_HOME", "/x/bin"},
                             {"TMPDIR", "/x/tmp"}},
                            std::nullopt);
  const auto unset = make_env({{"HOME", "/home/u"}}, std::nullopt);
  // Relative values are invalid by the XDG rules and ignored.
  const auto relative = make_env({{"HOME", "/home/u"},
                                  {"XDG_CONFIG_HOME", "rel/config"},
                                  {"XDG_DATA_HOME", "rel"},
                                  {"XDG_RUNTIME_DIR", "run"},
                                  {"TMPDIR", "tmp"}},
                                 std::nullopt);
  // Without HOME the directories are built from home_fallback, the XDG defaults included.
  const auto no_home = make_env({}, std::nullopt);
  const auto slashes = make_env({{"HOME", "/home//u/"}}, std::nullopt);

  struct Case {
    const fw::detail::DirectoryEnv* env;
    std::string name, out;
  };
  // Some names share a base: localData equals data, and font and appLog lie below data. The value
  // /x/data/ loses its trailing slash before more is added, so appLog becomes
  // /x/data/org.example.app/logs. runtime is the one XDG directory here without a default, so an
  // unset or relative value is an error. Names match by exact case, as Home shows.
  const std::vector<Case> cases{
      {&set, "home", "/home/u"},
      {&set, "config", "/x/config"},
      {&set, "data", "/x/data"},
      {&set, "localData", "/x/data"},
      {&set, "cache", "/x/cache"},
      {&set, "font", "/x/data/fonts"},
      {&set, "runtime", "/run/user/7"},
      {&set, "executable", "/x/bin"},
      {&set, "temp", "/x/tmp"},
      {&set, "resource", "/opt/app/bin"},
      {&set, "appConfig", "/x/config/org.example.app"},
      {&set, "appData", "/x/data/org.example.app"},
      {&set, "appLocalData", "/x/data/org.example.app"},
      {&set, "appCache", "/x/cache/org.example.app"},
      {&set, "appLog", "/x/data/org.example.app/logs"},
      {&unset, "config", "/home/u/.config"},
      {&unset, "data", "/home/u/.local/share"},
      {&unset, "cache", "/home/u/.cache"},
      {&unset, "executable", "/home/u/.local/bin"},
      {&unset, "temp", "/tmp"},
      {&unset, "appCache", "/home/u/.cache/org.example.app"},
      {&unset, "runtime", "error: the runtime directory is not set up on this system"},
      {&relative, "config", "/home/u/.config"},
      {&relative, "appData", "/home/u/.local/share/org.example.app"},
      {&relative, "runtime", "error: the runtime directory is not set up on this system"},
      {&relative, "temp", "/tmp"},
      {&slashes, "home", "/home/u"},
      {&slashes, "appLog", "/home/u/.local/share/org.example.app/logs"},
      {&no_home, "home", "/passwd/home"},
      {&no_home, "config", "/passwd/home/.config"},
      {&set, "Home", "error: unknown directory `Home`"},
      {&set, "", "error: unknown directory ``"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.name, *c.env), c.out) << c.name;
}

TEST(NamedDirectory, UserDirsFile) {
  // Each line tries one rule of the format. The pictures line has leading blanks and, once the C++
  // escapes are gone, \" inside its quotes; the blanks are skipped and each \" becomes a plain
  // quote. The last line has a space within its value, which needs no escape.
  const std::string file =
      "# written by xdg-user-dirs-update\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_MUSIC_DIR=\"/srv/music/\"\n"
      "  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n"
      "XDG_VIDEOS_DIR=\"relative/videos\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/unclosed\n"
      "XDG_PUBLICSHARE_DIR=$HOME/unquoted\n"
      "XDG_DESKTOP_DIR=\"$HOME/Work Desk\"\n";
  // XDG_CONFIG_HOME is /cfg, so the text is served as /cfg/user-dirs.dirs, while $HOME inside it
  // still stands for /home/u.
  const auto env = make_env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, file);
  const auto no_file = make_env({{"HOME", "/home/u"}}, std::nullopt);
  EXPECT_EQ(resolved("download", env), "/home/u/Downloads");
  // An absolute value is taken without HOME, and its trailing slash is dropped.
  EXPECT_EQ(resolved("audio", env), "/srv/music");
  EXPECT_EQ(resolved("picture", env), "/home/u/My \"Pics\"");
  // $HOME with nothing after it is a valid value and gives the home directory itself.
  EXPECT_EQ(resolved("document", env), "/home/u");
  EXPECT_EQ(resolved("desktop", env), "/home/u/Work Desk");
  // Values that are neither "$HOME/..." nor absolute, or not quoted, do not count.
  EXPECT_EQ(resolved("video", env), "error: the video directory is not set up on this system");
  // The value starts correctly but its closing quote is missing, so the line is ignored as a
  // whole.
  EXPECT_EQ(resolved("template", env), "error: the template directory is not set up on this system");
  EXPECT_EQ(resolved("public", env), "error: the public directory is not set up on this system");
  // Without the file only the desktop has a default.
  EXPECT_EQ(resolved("desktop", no_file), "/home/u/Desktop");
  EXPECT_EQ(resolved("download", no_file), "error: the download directory is not set up on this system");
}

// With an empty identifier appConfig must fail, since joining nothing would give the config folder
// that other programs use too. config itself needs no identifier.
TEST(NamedDirectory, ApplicationFoldersNeedAnIdentifier) {
  const auto env = make_env({{"HOME", "/home/u"}}, std::nullopt, "");
  EXPECT_EQ(resolved("appConfig", env), "error: the application has no identifier");
  EXPECT_EQ(resolved("config", env), "/home/u/.config");
}

TEST(NamedDirectory, ProcessEnvironmentReadsTheSessionsVariables) {
  // The test session sets HOME and the XDG folders to a temporary folder.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An ASSERT, because the next line builds a string from this pointer and that is undefined for
  // null.
  ASSERT_NE(config, nullptr);
  const std::string dirs = std::string(config) + "/user-dirs.dirs";
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before it is looked up.
  std::ofstream(dirs) << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  const auto env = fw::detail::process_directory_env("org.example.app");
  // Resolved directories come back normalized, while the variable may hold a doubled or trailing
  // slash; the expected text gets the same treatment.
  EXPECT_EQ(resolved("appConfig", env), ops::normalize(std::string(config) + "/org.example.app"));
  EXPECT_EQ(resolved("download", env), ops::normalize(std::string(std::getenv("HOME")) + "/Fetched"));
  // The program's folder depends on the build, so only its first character is checked. A failure
  // text starts with e and would not pass.
  EXPECT_EQ(resolved("resource", env).front(), '/');
  // Left in place, the file would give later tests in the same session a download directory.
  std::remove(dirs.c_str());
}

// ---------------------------------------------------------------------------
// The command tables.

fw::Json command_list() {
  const char* source = std::getenv("VELKO_SOURCE_DIR");
  // Without the variable the path is relative to the working directory, so the test must then run
  // from the source root.
  std::ifstream in(std::string(source ? source : ".") + "/framework/core-plugins.json");
  return fw::Json::parse(in);
}

// Compares the names in core-plugins.json with each plugin's table as sets, so a command missing
// from the table fails just as an extra one does.
TEST(CommandTables, EveryListedCommandHasAnEntryAndNoOtherExists) {
  const fw::Json list = command_list();
  ASSERT_TRUE(list.is_object());
  for (const auto& [plugin, spec] : list.items()) {
    if (plugin == "event") {
      EXPECT_EQ(fw::detail::find_core_plugin(plugin), nullptr) << "the transport owns the event plugin";
      continue;
    }
    const auto* table = fw::detail::find_core_plugin(plugin);
    // Stops the test here on null, since the table is dereferenced below.
    ASSERT_NE(table, nullptr) << plugin;
    std::set<std::string> listed(spec["commands"].begin(), spec["commands"].end());
    std::set<std::string> ours;
    for (const auto& entry : table->commands) {
      // insert reports false for a name already present. The set would otherwise swallow a
      // repeated entry, and the comparison below would still succeed.
      EXPECT_TRUE(ours.insert(std::string(entry.name)).second) << plugin << " repeats " << entry.name;
    }
    EXPECT_EQ(ours, listed) << plugin;
  }
  EXPECT_EQ(fw::detail::find_core_plugin("shell"), nullptr);
}

// ---------------------------------------------------------------------------
// Calls without a window: the answer as it would reach the page.

struct Answer {
  bool ok = false;
  fw::Json value;
  // A counter and not a flag, so that a command answering twice is noticed.
  int count = 0;
};

// `known` tells whether the plugin and command were recognized, not whether the command succeeded;
// a refused call is known too, with `ok` false in its answer.
struct Called {
  bool known = false;
  std::shared_ptr<Answer> answer;
};

// Calls one command with null window and app handles and collects its reply. Only commands that
// answer without using either can be tested this way.
Called call_plugin(std::string plugin, std::string command, fw::Json args) {
  auto answer = std::make_shared<Answer>();
  const std::string key = "plugin:" + plugin + "|" + command;
  // The callback shares ownership of the answer, so it may run after this function's own pointer
  // is gone. The reply text is parsed, so tests compare JSON values and not their spelling.
  fw::Reply reply(std::make_shared<fw::Reply::State>(key, [answer](bool ok, std::string json) {
    answer->ok = ok;
    answer->value = fw::Json::parse(json);
    ++answer->count;
  }));
  fw::Invoke call(key, std::move(args), std::nullopt, fw::Window(nullptr), "main", fw::CallOrigin::local(),
                  fw::App(nullptr), reply);
  // On return `reply` and `call` are destroyed; if nobody has answered by then, the reply writes
  // its own text into the shared answer, which the caller can still read.
  Called out{fw::detail::handle_core_plugin(plugin, command, call), answer};
  return out;
}

TEST(PluginCalls, PathCommandsAnswerFromTheirArguments) {
  struct Case {
    std::string command;
    fw::Json args;
    fw::Json value;
  };
  // The resolve row starts with the absolute /root, so its answer does not depend on the working
  // directory. A null `ext` counts as absent and leaves b.txt whole. The is_absolute row succeeds
  // with the value false: `ok` speaks of the call, `value` of the path.
  const std::vector<Case> cases{
      {"normalize", {{"path", "/a//b/../c"}}, "/a/c"},
      {"join", {{"paths", {"a", "b", "../c"}}}, "a/c"},
      {"resolve", {{"paths", {"/root", "x"}}}, "/root/x"},
      {"dirname", {{"path", "/a/b"}}, "/a"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, "b.txt"},
      {"extname", {{"path", "b.txt"}}, ".txt"},
      {"is_absolute", {{"path", "rel"}}, false},
  };
  for (const auto& c : cases) {
    auto called = call_plugin("path", c.command, c.args);
    EXPECT_TRUE(called.known);
    EXPECT_TRUE(called.answer->ok) << c.command << ": " << called.answer->value;
    EXPECT_EQ(called.answer->value, c.value) << c.command;
    EXPECT_EQ(called.answer->count, 1);
  }
}

TEST(PluginCalls, ArgumentErrorsUseTheFrameworkTexts) {
  struct Case {
    std::string plugin, command;
    fw::Json args;
    std::string error;
  };
  // The texts are compared in full, with the argument and the command they name. One wrong
  // element, as in the list of a and 1, rejects the whole list. Null is refused where a boolean is
  // needed, and a width of 0 is refused because sizes must be positive. The window rows end at the
  // argument check, so the null window is not reached.
  const std::vector<Case> cases{
      {"path", "normalize", fw::Json::object(),
       "invalid args `path` for command `plugin:path|normalize`: command plugin:path|normalize missing required key "
       "path"},
      {"path", "dirname", {{"path", 3}},
       "invalid args `path` for command `plugin:path|dirname`: invalid type: integer `3`, expected a string"},
      {"path", "join", {{"paths", "a/b"}},
       "invalid args `paths` for command `plugin:path|join`: expected a sequence of strings"},
      {"path", "resolve", {{"paths", {"a", 1}}},
       "invalid args `paths` for command `plugin:path|resolve`: expected a sequence of strings"},
      {"path", "basename", {{"path", "a"}, {"ext", false}},
       "invalid args `ext` for command `plugin:path|basename`: invalid type: boolean `false`, expected a string"},
      {"resources", "close", fw::Json::object(),
       "invalid args `rid` for command `plugin:resources|close`: command plugin:resources|close missing required "
       "key rid"},
      {"window", "set_fullscreen", {{"value", nullptr}},
       "invalid args `value` for command `plugin:window|set_fullscreen`: invalid type: null, expected a boolean"},
      {"window", "set_size", {{"value", {{"width", 0}, {"height", 10}}}},
       "invalid args `value` for command `plugin:window|set_size`: expected {width, height} of positive numbers"},
      {"window", "create", {{"options", {{"label", "x"}, {"url", "file:///etc/passwd"}}}},
       "invalid args `options` for command `plugin:window|create`: `url` must be an http or https address or a "
       "path"},
      {"window", "create", {{"options", {{"title", "no label"}}}},
       "invalid args `options` for command `plugin:window|create`: `label` is required"},
      {"window", "create", {{"options", {{"label", "x"}, {"maximized", "yes"}}}},
       "invalid args `options` for command `plugin:window|create`: `maximized` expected a boolean"},
  };
  for (const auto& c : cases) {
    auto called = call_plugin(c.plugin, c.command, c.args);
    // A call with bad arguments still belongs to the plugin: it answers with the error itself and
    // does not leave the call to the caller.
    EXPECT_TRUE(called.known);
    EXPECT_FALSE(called.answer->ok) << c.command;
    EXPECT_EQ(called.answer->value, c.error) << c.command;
    EXPECT_EQ(called.answer->count, 1);
  }
}

// These commands are recognized, so the page gets a reason and not the text for an unknown
// command.
TEST(PluginCalls, CommandsWithoutACounterpartSayWhy) {
  struct Case {
    std::string plugin, command, error;
  };
  // For image, menu and tray the text names the whole plugin; the window, webview and app rows
  // refuse a single command of a plugin that otherwise works. The latter tell a limit of the
  // platform from one of the shell.
  const std::vector<Case> cases{
      {"image", "new", "the image plugin is not available on this shell"},
      {"image", "from_path", "the image plugin is not available on this shell"},
      {"menu", "popup", "the menu plugin is not available on this shell"},
      {"menu", "set_as_help_menu_for_nsapp", "the menu plugin is not available on this shell"},
      {"tray", "new", "the tray plugin is not available on this shell"},
      {"window", "activity_name", "not supported on this platform"},
      {"window", "scene_identifier", "not supported on this platform"},
      {"window", "set_badge_count", "not supported on this shell"},
      {"webview", "print", "not supported on this shell"},
      {"app", "set_dock_visibility", "not supported on this shell"},
  };
  for (const auto& c : cases) {
    auto called = call_plugin(c.plugin, c.command, {{"label", "main"}});
    EXPECT_TRUE(called.known) << c.plugin << "|" << c.command;
    EXPECT_FALSE(called.answer->ok);
    EXPECT_EQ(called.answer->value, c.error) << c.plugin << "|" << c.command;
  }
  // Here `rid` is present and a number, so the argument check passes and the failure comes from
  // the lookup of the id.
  auto closed = call_plugin("resources", "close", {{"rid", 7}});
  EXPECT_EQ(closed.answer->value, "resource id 7 not found");
}

// Names must match exactly: a capital letter, an empty command and a trailing space are all
// unknown. event is unknown here as well, in line with the null table expected for it above.
TEST(PluginCalls, UnknownNamesAreLeftToTheCaller) {
  // The caller answers "Command {} not found" for these; nothing is answered here.
  for (const auto& [plugin, command] : std::vector<std::pair<std::string, std::string>>{
           {"path", "Normalize"}, {"path", ""}, {"window", "inner_size "}, {"event", "listen"}, {"nope", "x"}}) {
    auto called = call_plugin(plugin, command, fw::Json::object());
    EXPECT_FALSE(called.known) << plugin << "|" << command;
    // Only the dropped reply's own text: no plugin answered.
    EXPECT_EQ(called.answer->value, "Command plugin:" + plugin + "|" + command + " returned no answer");
  }
}

}  // namespace
