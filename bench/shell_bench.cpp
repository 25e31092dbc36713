// The program against the floor (a bare WebKitGTK window, floor_window.cpp),
// run interleaved in pairs on the same page through the same route: the fake
// web application over HTTPS, reached under the build's real host names
// through its CONNECT proxy. The program is the shipped binary: it trusts only
// the system's CA bundle, so both sides run in a mount namespace of their own
// in which a copy of that bundle with the fake's CA added lies over it. No
// other process trusts that CA, and nothing stays behind. Where no mount
// namespace can be made (not root), the tests' host of the program stands in
// and the table says so. Prints one table of min / median / max ratios, each
// against the floor of the same pair, and marks every figure that misses its
// goal. Run inside tools/test-session.
//
// Settings (environment): BENCH_PAIRS (10), BENCH_IDLE_SECONDS (30),
// BENCH_UPDATE_CHUNKS (64, of 1 MiB each).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <shared_signin/shared_record.h>
#include <shared_signin/vault.h>

#include "fake_webapp.h"
#include "velko/build_settings.h"
#include "velko/panel.h"
#include "x_desktop.h"

// Compares the program with a bare web view by starting both on one page, over and over, and
// timing what the page reports. main sets up the desktop, the fake web application and the test
// data, then has Runner::run start and stop one process tree at a time. The page posts its figures
// to Bench, which wakes the waiting main thread; the page in turn is held at a go signal until the
// quiet measurements are done. Results gather in lists indexed by pair and become table rows at
// the end. An exception in between ends the program with status 1 and no table.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using velko::testing::Child;
namespace fs = std::filesystem;

// An unset or empty variable gives the fallback. Anything else goes through atoi and is raised to
// at least 1, so "0", "-3" and "abc" all give 1, not the fallback. At least one pair and one idle
// second are therefore certain.
int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::max(1, std::atoi(value)) : fallback;
}

// Wall-clock time, since run() subtracts it from the `t` in the page's load report, which is taken
// in another process. A steady clock's zero point would mean nothing there.
double now_epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A file that cannot be opened gives an empty string and no error. The /proc readers below rely on
// this: a process may end between being listed and being read.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// --- the fake web application's side -----------------------------------------

// Reports of the page, and the go signal it waits for.
class Bench {
 public:
  explicit Bench(fake::FakeWebApp& app) : app_(app) {
    const std::string page = "<!doctype html><meta charset=\"utf-8\"><title>bench</title><script>" +
                             read_file(BENCH_PAGE) + "</script><body>bench</body>";
    const std::string panel_path = "/app/computers";
    app_.serve_page(panel_path, page);
    // With the same page at both addresses, a start that ends at the hand-off address reports just
    // like one that ends at the panel.
    app_.serve_page("/api/sso/session", page);  // the hand-off address
    app_.serve("POST", "/__bench/report", [this](const fake::Request& request) {
      std::lock_guard guard(lock_);
      // Parsing without exceptions turns a malformed body into a discarded value, which is still
      // stored and still wakes the waiter. A second report of the same kind replaces the first.
      reports_[request.param("kind").value_or("")] = Json::parse(request.body, nullptr, false);
      changed_.notify_all();
      return fake::Reply{.status = 204, .content_type = "text/plain"};
    });
    app_.serve("GET", "/__bench/go", [this](const fake::Request&) {
      std::unique_lock guard(lock_);
      // The request stays open here until go() is called; waiting releases the lock, so reports
      // still get in. If go() came first, the predicate holds at once. After 600 s without a
      // signal the page gets an empty object. The signal is not used up: it stays until reset().
      changed_.wait_for(guard, 600s, [this] { return go_.has_value(); });
      return fake::Reply{.body = go_.value_or(Json::object()).dump()};
    });
    // The sign-in API, answering at once.
    app_.reply("POST", "/api/auth/refresh",
               {.body = R"({"token":"bench-access-token","refreshToken":"bench-refresh-token-2"})"});
    app_.reply("POST", "/api/sso/ticket", {.body = R"({"ticket":"bench-ticket-0123456789"})"});
  }

  // Must run before the next child starts. A left-over load report would satisfy wait("load") at
  // once, and a left-over go signal would let the page start its calls during the idle
  // measurement.
  void reset() {
    std::lock_guard guard(lock_);
    reports_.clear();
    go_.reset();
  }
  void go(Json what) {
    std::lock_guard guard(lock_);
    go_ = std::move(what);
    changed_.notify_all();
  }
  // The report of `kind`; throws when it did not come in time.
  Json wait(const std::string& kind, std::chrono::seconds limit) {
    // The predicate looks at the stored reports, so one that arrived before this call counts too.
    // The report stays stored and a copy is returned.
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, limit, [&] { return reports_.contains(kind); })) {
      throw std::runtime_error("the page sent no " + kind + " report");
    }
    return reports_[kind];
  }

 private:
  fake::FakeWebApp& app_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, Json> reports_;
  std::optional<Json> go_;
};

// --- trust -----------------------------------------------------------------------

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// How the runs trust the fake's certificate: with `bundle` set, every run's
// command goes through `unshare`, which mounts the bundle over the system's
// for that run's processes alone; else the tests' host of the program runs
// and trusts the certificate itself.
struct Trust {
  std::optional<fs::path> bundle;

  // In the script, "sh" is $0 and the bundle is $1; shift drops the bundle, and exec replaces the
  // shell with the real command. For {"/bin/true"} that means: mount the bundle, then become
  // /bin/true. Because each stage replaces the one before, the child's pid ends up as the
  // program's own, which process_kind() needs to label the UI process. If the mount fails, &&
  // keeps the command from starting.
  [[nodiscard]] std::vector<std::string> wrap(std::vector<std::string> argv) const {
    if (!bundle) return argv;
    std::vector<std::string> out = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                    "mount --bind \"$1\" " + std::string(kSystemBundle) + " && shift && exec \"$@\"",
                                    "sh", bundle->string()};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
  }
};

Trust make_trust(const fake::FakeWebApp& app) {
  const fs::path bundle = app.dir() / "ca-bundle.crt";
  // The temporary stream closes at the end of this statement, so the bundle is complete on disk
  // before the probe mounts it. It keeps the system's own certificates and adds the fake's after
  // them.
  std::ofstream(bundle, std::ios::binary) << read_file(kSystemBundle) << "\n" << read_file(app.ca_path());
  const Trust trying{bundle};
  std::string probe;
  // std::system goes through a shell, so each argument is put in single quotes to keep the
  // script's "$1" and "$@" unexpanded. This holds as long as no argument contains a single quote
  // itself. The probe takes the same route as the real runs, so its success shows that both the
  // namespace and the mount work.
  for (const auto& arg : trying.wrap({"/bin/true"})) probe += "'" + arg + "' ";
  if (std::system((probe + ">/dev/null 2>&1").c_str()) == 0) return trying;
  return {};
}

// --- processes -----------------------------------------------------------------

struct ProcStat {
  pid_t ppid = 0;
  std::string comm;
};

std::optional<ProcStat> proc_stat(pid_t pid) {
  const std::string text = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
  // The command name may itself hold spaces and parentheses, so it runs from the first '(' to the
  // last ')'. For "42 (a b) c) S 7 ..." the name is "a b) c", and the fields after it start with
  // the state "S" and the parent 7. Empty text, from a process already gone, gives no result.
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcStat out;
  out.comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 2) return std::nullopt;
  out.ppid = std::atoi(fields[1].c_str());
  return out;
}

// `root` and every process below it.
std::vector<pid_t> process_tree(pid_t root) {
  // One snapshot of every process's parent, taken first so that the walk below sees a single
  // consistent map. Entries of /proc that are not all digits are no processes; those that vanish
  // before they are read are left out.
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (auto stat = proc_stat(std::atoi(name.c_str()))) parent[std::atoi(name.c_str())] = stat->ppid;
  }
  std::vector<pid_t> tree{root};
  // The list grows while it is walked, which is why the loop uses an index: push_back may
  // invalidate iterators. Children are appended behind their parents, and the root stays first;
  // tree_memory() and keep_smaps() take tree.front() as the root.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, ppid] : parent) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

// CPU time of every thread of the tree in nanoseconds (the scheduler's own
// count: clock ticks would be too coarse for an idle process).
double tree_cpu_ns(const std::vector<pid_t>& tree) {
  double sum = 0;
  for (pid_t pid : tree) {
    std::error_code error;
    // With the error code, a process that has ended gives an empty listing and adds nothing, where
    // the plain constructor would throw.
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
      // The first field of schedstat is the time the thread has spent on a CPU, in nanoseconds;
      // the rest is not read.
      std::istringstream fields(read_file(task.path() / "schedstat"));
      double ns = 0;
      if (fields >> ns) sum += ns;
    }
  }
  return sum;
}

// RSS counts a shared page in full for each process that maps it, so its total over the tree
// counts such pages several times. PSS divides each page among its users. The totals include
// processes of kind "other", which the table's breakdown does not list.
struct Memory {
  std::map<std::string, double> rss, pss;  // MiB by process kind
  double rss_total = 0, pss_total = 0;
};

// The kernel cuts a command name to 15 characters, hence the clipped names: "WebKitWebProcess" has
// 16 and loses its last letter. A process that is already gone counts as "other".
std::string process_kind(pid_t pid, pid_t root) {
  if (pid == root) return "UI";
  const auto stat = proc_stat(pid);
  const std::string comm = stat ? stat->comm : "";
  if (comm.starts_with("WebKitWebProces")) return "web";
  if (comm.starts_with("WebKitNetworkPr")) return "network";
  return "other";
}

Memory tree_memory(const std::vector<pid_t>& tree) {
  Memory out;
  for (pid_t pid : tree) {
    std::istringstream lines(read_file(fs::path("/proc") / std::to_string(pid) / "smaps_rollup"));
    const std::string kind = process_kind(pid, tree.front());
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string name;
      double kib = 0;
      // "Rss:   2048 kB" adds 2 MiB. On the header line, which starts with an address range, the
      // number does not parse and the name matches neither test. An unreadable file adds nothing,
      // and its kind may then have no entry in the maps.
      fields >> name >> kib;
      if (name == "Rss:") out.rss[kind] += kib / 1024, out.rss_total += kib / 1024;
      if (name == "Pss:") out.pss[kind] += kib / 1024, out.pss_total += kib / 1024;
    }
  }
  return out;
}

// Copies /proc/PID/smaps of every process of the tree into `dir`, for a
// look at where a memory difference lies.
void keep_smaps(const std::vector<pid_t>& tree, const fs::path& dir, int run) {
  fs::create_directories(dir);
  for (pid_t pid : tree) {
    // Gives names such as run5-web-1234.smaps. The number is the Runner's count of all runs, the
    // four untimed ones included, so the first measured run is 5.
    std::ofstream(dir / ("run" + std::to_string(run) + "-" + process_kind(pid, tree.front()) + "-" +
                         std::to_string(pid) + ".smaps"))
        << read_file(fs::path("/proc") / std::to_string(pid) / "smaps");
  }
}

// Stops the child and waits until every process of its tree has gone.
void stop_tree(Child& child) {
  // The tree has to be listed before the stop: once the root is gone, its children get another
  // parent and can no longer be found from it.
  const auto tree = process_tree(child.pid());
  child.stop(5000ms);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // All processes share one deadline of 10 s, and whatever is left after it is killed. The next
  // run can then start without old processes that use the CPU or hold the web data folder of its
  // kind.
  for (pid_t pid : tree) {
    while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
  }
}

// --- one run -------------------------------------------------------------------

enum class Kind { floor, signin_off, signin_on, signin_record };

// startup_ms is set by every run that returns. The optional figures stay empty in a start-up run,
// and the update's also in a run of the floor. update_ms and update_error exclude each other: a
// time is kept only for a download with the right content.
struct Run {
  double startup_ms = 0;
  std::optional<Memory> memory;
  std::optional<double> idle_percent;  // of one core
  std::optional<double> seq_us, par_us;
  std::optional<double> update_ms;
  std::string update_error;
  std::string href;
};

struct Options {
  int pairs;
  int idle_seconds;
  int update_chunks;
};

// Holds references to the web application, the Bench and the desktop, so these must outlive it.
// expect_download() has to be called before the first full run of the program, as that run
// compares its download with the file named there.
class Runner {
 public:
  Runner(fake::FakeWebApp& app, Bench& bench, const velko::testing::XDesktop& desktop, Options options,
         Trust trust)
      : app_(app), bench_(bench), desktop_(desktop), options_(options), trust_(std::move(trust)) {}

  // The file the update must leave: what base64 -d made of the same chunks.
  void expect_download(fs::path path) { expected_download_ = std::move(path); }

  // Covers one process from start to stop. With measure_all false only the start-up is timed;
  // otherwise memory, idle CPU, calls and, for the program, the update follow in that order, so
  // that the load of the calls cannot disturb the first two.
  Run run(Kind kind, bool measure_all) {
    bench_.reset();
    // Web data and caches stay from run to run of a kind, as a user's do
    // from one start to the next (the untimed first runs fill them); the
    // temporary folder is new.
    const fs::path kept = app_.dir() / ("kind-" + std::to_string(static_cast<int>(kind)));
    const fs::path home = app_.dir() / ("run-" + std::to_string(++count_));
    fs::create_directories(kept / "data");
    fs::create_directories(kept / "cache");
    fs::create_directories(home / "tmp");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      // Drops the caller's display, folders, proxies and VELKO_ settings, so that they can neither
      // compete with the values added below nor make runs differ. Both spellings of the proxy
      // variables go, no_proxy included, since an exception there could lead requests past the
      // fake's proxy.
      if (!entry.starts_with("DISPLAY=") && !entry.starts_with("VELKO_") && !entry.contains("_proxy=") &&
          !entry.contains("_PROXY=") && !entry.starts_with("XDG_DATA_HOME=") &&
          !entry.starts_with("XDG_CACHE_HOME=") && !entry.starts_with("TMPDIR=")) {
        env.push_back(entry);
      }
    }
    env.insert(env.end(), {"DISPLAY=" + desktop_.display_name(), "GDK_BACKEND=x11",
                           "https_proxy=" + app_.proxy_url(), "XDG_DATA_HOME=" + (kept / "data").string(),
                           "XDG_CACHE_HOME=" + (kept / "cache").string(), "TMPDIR=" + (home / "tmp").string(),
                           // The program sets these when absent; the floor gets the same.
                           "WEBKIT_DISABLE_DMABUF_RENDERER=1", "WEBKIT_DISABLE_COMPOSITING_MODE=1"});
    // Without the mounted bundle nothing in the system vouches for the fake, so each side is
    // handed the certificate: the BENCH_ pair is read by the floor, the VELKO_TEST_ ones are for
    // the tests' host.
    if (!trust_.bundle) {
      const std::string hosts = std::string(velko::kAppHost) + "," + std::string(velko::kServiceHost);
      env.insert(env.end(), {"BENCH_TLS_CERT=" + app_.cert_path().string(), "BENCH_TLS_HOSTS=" + hosts,
                             "VELKO_TEST_TLS_CERT=" + app_.cert_path().string(), "VELKO_TEST_TLS_HOSTS=" + hosts,
                             "VELKO_TEST_SIGNIN_CA=" + app_.ca_path().string()});
    }
    std::vector<std::string> argv;
    if (kind == Kind::floor) {
      argv = {BENCH_FLOOR, velko::panel_url()};
    } else {
      argv = {trust_.bundle ? BENCH_PROGRAM : BENCH_TEST_HOST};
      if (kind == Kind::signin_off) env.push_back("VELKO_SHARED_SIGNIN=0");
    }
    argv = trust_.wrap(std::move(argv));
    // The credential store outlives a run, so the state is set before each start that depends on
    // it. In an even pair the stored-record run comes last, and without the clearing the next
    // pair's signin_on run could find that record.
    if (kind == Kind::signin_record) store_record();
    if (kind == Kind::signin_on) clear_record();

    Run out;
    // Taken before the child exists, so start-up includes creating the process and, with a bundle,
    // unshare, the mount and the shell. The floor goes through the same wrapper and carries the
    // same cost.
    const double t0 = now_epoch_ms();
    Child child(argv, env, {.stderr_path = (home / "stderr.txt").string()});
    try {
      const Json load = bench_.wait("load", 120s);
      out.startup_ms = load.value("t", 0.0) - t0;
      out.href = load.value("href", "");
      Json go = Json::object();
      if (measure_all) {
        std::this_thread::sleep_for(1s);  // let the load settle
        const auto tree = process_tree(child.pid());
        out.memory = tree_memory(tree);
        if (const char* dump = std::getenv("BENCH_SMAPS_DIR")) keep_smaps(tree, dump, count_);
        // The tree is listed anew for both readings, so processes that came up since the memory
        // figures are counted too. The page is held at the go signal all this time, which makes
        // this the cost of a loaded page at rest.
        const double before = tree_cpu_ns(process_tree(child.pid()));
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(options_.idle_seconds));
        const double after = tree_cpu_ns(process_tree(child.pid()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Divides by the time that really passed, not by the setting, as the sleep may overrun.
        // For example, 3e8 ns of CPU time over 30 s is 0.3 s in 30 s, or 1 % of one core.
        out.idle_percent = 100.0 * (after - before) / 1e9 / seconds;
        go["calls"] = true;
        // The floor gets no update order, because its scheme answers every request with "null" and
        // writes no file. A start-up run sends an empty object, which leaves just the "done"
        // report to wait for.
        if (kind != Kind::floor) go["update"] = options_.update_chunks;
      }
      bench_.go(go);
      if (measure_all) {
        const Json calls = bench_.wait("calls", 300s);
        out.seq_us = calls.value("seq", 0.0);
        out.par_us = calls.value("par", 0.0);
        if (kind != Kind::floor) {
          const Json update = bench_.wait("update", 600s);
          const fs::path download = update.value("path", std::string());
          // The time counts only if the file matches what base64 -d made of the same chunks, byte
          // for byte; a fast but wrong download becomes an error text. Both files are read into
          // memory whole.
          if (update.contains("ms") && read_file(download) != read_file(expected_download_)) {
            out.update_error = "the downloaded file differs from base64 -d's";
          } else if (update.contains("ms")) {
            out.update_ms = update.value("ms", 0.0);
          } else {
            out.update_error = update.value("error", std::string("no answer"));
          }
        }
      }
      bench_.wait("done", 120s);
    } catch (...) {
      // The child is stopped before the exception goes on, or it would keep running beside
      // whatever follows. The run's folder is not removed on this path.
      std::cerr << "bench: run failed; the program said:\n" << read_file(home / "stderr.txt");
      stop_tree(child);
      throw;
    }
    stop_tree(child);
    // A folder that cannot be removed does not end the benchmark.
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return out;
  }

 private:
  // The program's own record: the run's session has a credential store of
  // its own.
  static signin::VaultParams vault() { return signin::vault_params(); }
  static void store_record() {
    const auto record = signin::SharedRecord::make("bench-user", "bench-refresh-token-1");
    if (auto stored = signin::vault_store(vault(), record->to_json()); !stored) {
      throw std::runtime_error("cannot store the shared record: " + stored.error());
    }
  }
  // The result is dropped on purpose: having no record to delete is an expected state here.
  static void clear_record() { (void)signin::vault_delete(vault()); }

  fake::FakeWebApp& app_;
  Bench& bench_;
  const velko::testing::XDesktop& desktop_;
  Options options_;
  Trust trust_;
  fs::path expected_download_;
  int count_ = 0;
};

// --- the base64 floor of the update path ----------------------------------------

// The update's data: `count` chunks of 1 MiB from xorshift32 seeded with 13,
// each base64 on its own, as the page makes them.
std::vector<std::string> make_chunks(int count) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The state carries over from chunk to chunk, so all chunks form one stream and differ from each
  // other. The seed must not be 0, as xorshift would stay there. From 13 the first step gives
  // 0x35A1AD, so the first byte is 0xAD. The page has to generate the same stream, or run()
  // reports a differing file.
  std::uint32_t x = 13;
  std::vector<std::string> out;
  for (int c = 0; c < count; ++c) {
    std::string bytes(1 << 20, '\0');
    for (auto& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<char>(x & 255);
    }
    std::string text;
    text.reserve(bytes.size() / 3 * 4 + 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      // The casts keep bytes of 128 and more from being sign-extended into the upper bits where
      // char is signed. Three bytes make 24 bits, read as four groups of six: "Man" becomes
      // "TWFu".
      const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                         (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
      for (int s : {18, 12, 6, 0}) text += kAlphabet[(v >> s) & 63];
    }
    if (i < bytes.size()) {  // one byte left: 1 MiB is 3k + 1
      // The first digit takes the byte's upper six bits, the second its lower two followed by four
      // zero bits. Only a remainder of one byte is handled; a chunk size of 3k + 2 would need a
      // branch of its own.
      const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
      text += kAlphabet[(v >> 18) & 63];
      text += kAlphabet[(v >> 12) & 63];
      text += "==";
    }
    out.push_back(std::move(text));
  }
  return out;
}

// `base64 -d >> file` once per chunk, as the page sends them; milliseconds.
// The decoded file stays as DIR/out.bin.
double base64_run(const std::vector<std::string>& chunks, const fs::path& dir) {
  // The script appends to out.bin, so a file left from the previous pair would make the result too
  // long.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    char name[32];
    // The zero padding makes the shell's sorted file list follow the chunk order: 002 comes before
    // 010. Three digits are enough for up to 1000 chunks.
    std::snprintf(name, sizeof name, "chunk-%03zu.b64", i);
    std::ofstream(dir / name, std::ios::binary) << chunks[i];
  }
  std::ofstream(dir / "run.sh") << "for f in '" << dir.string() << "'/chunk-*.b64; do base64 -d \"$f\" >> '"
                                << (dir / "out.bin").string() << "' || exit 1; done\n";
  // The inputs are already written when the clock starts, so the time covers the shell, one base64
  // process per chunk and the appending.
  const auto t0 = std::chrono::steady_clock::now();
  const int status = std::system(("sh '" + (dir / "run.sh").string() + "'").c_str());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // The shift turns chunks into bytes: 64 chunks must give 67108864.
  if (status != 0 || fs::file_size(dir / "out.bin") != chunks.size() << 20) {
    throw std::runtime_error("base64 -d failed");
  }
  return ms;
}

// --- the access check ------------------------------------------------------------

std::map<std::string, double> access_check_ns() {
  const std::string command = std::string(BENCH_ACCESS_CHECK) + " --benchmark_format=json 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  std::map<std::string, double> out;
  // If the benchmark did not run or printed no valid JSON, the map stays empty and its table rows
  // read "not measured". The times are in nanoseconds, the library's default unit.
  const Json report = Json::parse(text, nullptr, false);
  if (report.is_discarded()) return out;
  for (const auto& b : report.value("benchmarks", Json::array())) {
    out[b.value("name", "")] = b.value("real_time", 0.0);
  }
  return out;
}

// --- the table -------------------------------------------------------------------

struct Spread {
  double min = 0, median = 0, max = 0;
};

// Sorts its own copy, because callers keep their lists in pair order and ratios() matches them by
// index. {4, 1, 3, 2} gives 1 / 2.5 / 4, and an empty list gives zeros.
Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

std::string fixed(double value, int digits = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string spread_text(const Spread& s, int digits = 2) {
  return fixed(s.min, digits) + " / " + fixed(s.median, digits) + " / " + fixed(s.max, digits);
}

class Table {
 public:
  void row(const std::string& figure, const std::string& floor, const std::string& program,
           const std::string& ratio, const std::string& goal, std::optional<bool> met) {
    // Three outcomes: no value means that there is nothing to judge, which is kept apart from a
    // missed goal.
    const std::string verdict = !met ? "not measured" : *met ? "met" : "MISSED";
    rows_.push_back({figure, floor, program, ratio, goal, verdict});
  }
  void print() const {
    std::cout << "\n| figure | floor | program | ratio min / median / max | goal | verdict |\n"
              << "|---|---|---|---|---|---|\n";
    for (const auto& r : rows_) {
      std::cout << "|";
      for (const auto& cell : r) std::cout << " " << cell << " |";
      std::cout << "\n";
    }
  }

 private:
  std::vector<std::array<std::string, 6>> rows_;
};

// Ratios pair by pair: program over floor.
Spread ratios(const std::vector<double>& program, const std::vector<double>& floor) {
  // Each ratio stays within its pair, so a slow spell that hits both sides cancels out. Program
  // {10, 30} over floor {10, 20} gives 1 and 1.5 with a median of 1.25, where the ratio of the
  // medians would be 1.33. Pairs with a floor of 0 are left out, as can happen with idle CPU.
  std::vector<double> out;
  for (std::size_t i = 0; i < std::min(program.size(), floor.size()); ++i) {
    if (floor[i] > 0) out.push_back(program[i] / floor[i]);
  }
  return spread(out);
}

}  // namespace

int main() {
  const Options options{setting("BENCH_PAIRS", 10), setting("BENCH_IDLE_SECONDS", 30),
                        setting("BENCH_UPDATE_CHUNKS", 64)};
  std::cout << "bench: " << options.pairs << " pairs, idle " << options.idle_seconds << " s, update "
            << options.update_chunks << " MiB, " << std::thread::hardware_concurrency() << " cores" << std::endl;
  try {
    velko::testing::XDesktop desktop;
    fake::FakeWebApp app;
    Bench bench(app);
    const auto chunks = make_chunks(options.update_chunks);
    const Trust trust = make_trust(app);
    const std::string measured = trust.bundle
        ? "the shipped program (" + fs::path(BENCH_PROGRAM).filename().string() +
              "), the fake's CA trusted in a mount namespace of each run's own"
        : "the tests' host of the program (no mount namespace could be made), not the shipped binary";
    std::cout << "bench: the program is " << measured << std::endl;
    Runner runner(app, bench, desktop, options, trust);
    // base64_run() gets the parent of this path and leaves out.bin in it, so the name here has to
    // match the one used there.
    const fs::path decoded = app.dir() / "base64" / "out.bin";
    runner.expect_download(decoded);

    // Each pair appends one value to each list, so index i means pair i throughout. The exception
    // is "update_ms", which gets a value only when the download succeeded. A key misspelt here or
    // below would silently create an empty list.
    std::map<std::string, std::vector<double>> v;
    std::vector<Memory> floor_memory, program_memory;
    std::string update_error;
    // Once each untimed: the session's helpers (the accessibility bus) start
    // with the first window, and the caches fill.
    for (const Kind kind : {Kind::floor, Kind::signin_off, Kind::signin_on, Kind::signin_record}) {
      (void)runner.run(kind, false);
    }
    // Each side of a comparison runs right beside the other, and which runs
    // first changes from pair to pair, so that a drift of the machine falls
    // on both alike.
    const auto in_turn = [](bool forward, const std::vector<std::function<void()>>& steps) {
      if (forward) {
        for (const auto& step : steps) step();
      } else {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) (*step)();
      }
    };
    for (int pair = 0; pair < options.pairs; ++pair) {
      const bool forward = pair % 2 == 0;
      // Has to come before the runs of the pair: it recreates the file that the program's download
      // is compared with.
      const double base64_ms = base64_run(chunks, decoded.parent_path());
      // Memory, idle and calls: the floor and the program with shared sign-in on.
      Run floor, on;
      in_turn(forward, {[&] { floor = runner.run(Kind::floor, true); }, [&] { on = runner.run(Kind::signin_on, true); }});
      // Start-up alone: the floor, sign-in off, and a stored record.
      Run floor_start, off, record;
      in_turn(forward, {[&] { floor_start = runner.run(Kind::floor, false); },
                        [&] { off = runner.run(Kind::signin_off, false); },
                        [&] { record = runner.run(Kind::signin_record, false); }});
      v["floor_start"].push_back(floor_start.startup_ms);
      v["off_start"].push_back(off.startup_ms);
      v["floor_full_start"].push_back(floor.startup_ms);
      v["on_start"].push_back(on.startup_ms);
      v["record_start"].push_back(record.startup_ms);
      // These optionals can be read without a test, because a full run either sets them or throws.
      v["floor_seq"].push_back(*floor.seq_us);
      v["floor_par"].push_back(*floor.par_us);
      v["seq"].push_back(*on.seq_us);
      v["par"].push_back(*on.par_us);
      v["floor_idle"].push_back(*floor.idle_percent);
      v["idle"].push_back(*on.idle_percent);
      v["base64_ms"].push_back(base64_ms);
      if (on.update_ms) v["update_ms"].push_back(*on.update_ms);
      if (!on.update_error.empty()) update_error = on.update_error;
      // The hand-off is recognised by the address of the page that sent the load report: it
      // carries a ticket only when the start went through sign-in.
      v["handoff"].push_back(record.href.contains("/api/sso/session?ticket=") ? 1 : 0);
      floor_memory.push_back(*floor.memory);
      program_memory.push_back(*on.memory);
      std::cout << "pair " << pair + 1 << (forward ? " (floor first)" : " (program first)") << ": start floor "
                << fixed(floor_start.startup_ms, 0) << " ms, off " << fixed(off.startup_ms, 0) << ", record "
                << fixed(record.startup_ms, 0) << (v["handoff"].back() ? " (hand-off)" : " (no hand-off)")
                << "; floor " << fixed(floor.startup_ms, 0) << ", on " << fixed(on.startup_ms, 0) << "; calls "
                << fixed(*floor.seq_us, 0) << "/" << fixed(*on.seq_us, 0) << " us, in flight "
                << fixed(*floor.par_us, 1) << "/" << fixed(*on.par_us, 1) << " us; PSS "
                << fixed(floor.memory->pss_total, 1) << "/" << fixed(on.memory->pss_total, 1) << " MiB; idle "
                << fixed(*floor.idle_percent, 3) << "/" << fixed(*on.idle_percent, 3) << " %" << std::endl;
    }

    Table table;
    const auto median = [](const std::vector<double>& values) { return spread(values).median; };
    const auto time_row = [&](const std::string& figure, const std::string& floor_key, const std::string& key,
                              const std::string& unit, double goal) {
      // The verdict uses the unrounded median of the pair ratios, so 1.154 against a goal of 1.15
      // prints as 1.15 and is still missed. The two times shown are medians of their own and need
      // not divide to the ratio beside them.
      const Spread r = ratios(v[key], v[floor_key]);
      table.row(figure, fixed(median(v[floor_key]), 1) + " " + unit, fixed(median(v[key]), 1) + " " + unit,
                spread_text(r), "<= " + fixed(goal) + " x the floor", r.median <= goal);
    };
    time_row("start-up, shared sign-in off", "floor_start", "off_start", "ms", 1.15);
    // Compared with the floor's full runs, which ran right beside the signin_on runs; the start-up
    // floor belongs to the other group of the pair.
    time_row("start-up, shared sign-in on, no record", "floor_full_start", "on_start", "ms", 1.15);
    time_row("page call round trip, sequential", "floor_seq", "seq", "us", 1.15);
    time_row("page call round trip, 64 in flight", "floor_par", "par", "us", 1.15);

    const auto ns = access_check_ns();
    for (const auto& [figure, name] : std::vector<std::pair<std::string, std::string>>{
             {"access check, remote admitted", "BM_PanelOriginAdmitted"},
             {"access check, remote refused", "BM_ForeignOriginRefused"},
             {"access check, local admitted", "BM_LocalContentAdmitted"},
             {"access check, local refused", "BM_UnknownKeyRefused"}}) {
      // The names must be those registered in access_check_bench.cpp; one that is not found gives
      // a row without a verdict.
      const auto at = ns.find(name);
      if (at == ns.end()) {
        table.row(figure, "-", "-", "-", "under 400 ns", std::nullopt);
      } else {
        table.row(figure, "-", fixed(at->second, 0) + " ns", "-", "under 400 ns", at->second < 400);
      }
    }

    // The sizes agree only if the update succeeded in every pair. A single failure turns the whole
    // row into "not available", with the last error as its reason.
    if (v["update_ms"].size() == v["base64_ms"].size()) {
      // Throughput over throughput: base64's time over the program's.
      const Spread r = ratios(v["base64_ms"], v["update_ms"]);
      // Time and throughput are inverse, so base64's time goes on top: 400 ms against the
      // program's 500 ms is 0.8, which just meets the goal. 64 MiB in 500 ms prints as 128 MiB/s.
      const double mib = options.update_chunks;
      table.row("update chunk path, " + std::to_string(options.update_chunks) + " MiB in 1 MiB chunks",
                "base64 -d >> file: " + fixed(mib / median(v["base64_ms"]) * 1000, 0) + " MiB/s",
                fixed(mib / median(v["update_ms"]) * 1000, 0) + " MiB/s", spread_text(r),
                ">= 0.80 x base64 -d", r.median >= 0.8);
    } else {
      table.row("update chunk path", "base64 -d >> file: " +
                fixed(options.update_chunks / median(v["base64_ms"]) * 1000, 0) + " MiB/s",
                "not available: " + update_error, "-", ">= 0.80 x base64 -d", std::nullopt);
    }

    for (const bool pss : {false, true}) {
      std::vector<double> floor_total, program_total, difference;
      for (std::size_t i = 0; i < floor_memory.size(); ++i) {
        floor_total.push_back(pss ? floor_memory[i].pss_total : floor_memory[i].rss_total);
        program_total.push_back(pss ? program_memory[i].pss_total : program_memory[i].rss_total);
        difference.push_back(program_total.back() - floor_total.back());
      }
      const auto parts = [&](const std::vector<Memory>& runs) {
        std::string out;
        for (const char* kind : {"UI", "web", "network"}) {
          std::vector<double> values;
          // at() throws when a run has no entry for the kind, which ends the benchmark with an
          // error instead of showing a wrong zero.
          for (const auto& m : runs) values.push_back(pss ? m.pss.at(kind) : m.rss.at(kind));
          out += std::string(out.empty() ? "" : ", ") + kind + " " + fixed(median(values), 1);
        }
        return out;
      };
      // The goal is a fixed allowance, so the verdict rests on the median of the differences
      // within each pair; the ratio column is shown for information.
      const double extra = median(difference);
      table.row(std::string("memory ") + (pss ? "PSS" : "RSS") + " after load (MiB)",
                fixed(median(floor_total), 1) + " (" + parts(floor_memory) + ")",
                fixed(median(program_total), 1) + " (" + parts(program_memory) + ")",
                spread_text(ratios(program_total, floor_total)),
                "<= the floor + 15 MiB (+" + fixed(extra, 1) + ")", extra <= 15);
    }

    {
      std::vector<double> difference;
      for (std::size_t i = 0; i < v["idle"].size(); ++i) difference.push_back(v["idle"][i] - v["floor_idle"][i]);
      // Judged by difference, since a ratio says little about figures near zero: 0.08 % over a
      // floor of 0.02 % is a ratio of 4 but only 0.06 more, within the goal.
      const double extra = median(difference);
      table.row("idle CPU over " + std::to_string(options.idle_seconds) + " s, watcher on (% of a core)",
                fixed(median(v["floor_idle"]), 3), fixed(median(v["idle"]), 3),
                spread_text(ratios(v["idle"], v["floor_idle"])),
                "<= the floor + 0.1 (+" + fixed(extra, 3) + ")", extra <= 0.1);
    }

    {
      const Spread r = ratios(v["record_start"], v["off_start"]);
      // One pair without the hand-off is enough to withhold the verdict, as its time would not
      // include what this row is meant to measure. The ratio here is against the program's own
      // start with sign-in off, not against the floor.
      const bool handed_off = std::all_of(v["handoff"].begin(), v["handoff"].end(), [](double h) { return h > 0; });
      table.row(std::string("sign-in start, stored record") + (handed_off ? "" : " (no hand-off: not built yet)"),
                "start-up off: " + fixed(median(v["off_start"]), 1) + " ms", fixed(median(v["record_start"]), 1) + " ms",
                spread_text(r), "<= 1.30 x start-up off",
                handed_off ? std::optional<bool>(r.median <= 1.3) : std::nullopt);
    }
    std::cout << "\nThe program: " << measured << ".";
    table.print();
  } catch (const std::exception& e) {
    std::cerr << "bench: " << e.what() << "\n";
    return 1;
  }
  // A missed goal shows only in the table; the exit status is still 0.
  return 0;
}
