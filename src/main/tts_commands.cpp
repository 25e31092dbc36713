#include "shell/tts_commands.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <system_error>

#include "shared_signin/unicode_text.h"

namespace velko {
namespace {

constexpr const char* kSpeaker = "spd-say";
constexpr std::size_t kMaxSpokenScalars = 400;
// The waited-for runs normally end at once; one that does not is left to
// the child watch rather than freezing every window.
constexpr int kWaitLimitMs = 10000;

TtsAvailabilityCache& availability_cache() {
  static TtsAvailabilityCache cache;
  return cache;
}

// What the children get besides their arguments: SIGPIPE back at its default
// (the program ignores it) and an empty signal mask.
class SpawnSetup {
 public:
  explicit SpawnSetup(bool quiet) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    if (quiet) {
      posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const noexcept { return &actions_; }
  const posix_spawnattr_t* attr() const noexcept { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Starts `args` by its bare name through PATH, standard input inherited and,
// when `quiet`, output and error on the null device. The pid, or the errno.
std::expected<pid_t, int> start_child(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup(quiet);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], setup.actions(), setup.attr(), argv.data(), environ);
  if (error != 0) return std::unexpected(error);
  return pid;
}

void on_child_ended(GPid pid, gint /*status*/, gpointer /*data*/) noexcept { g_spawn_close_pid(pid); }

// GLib reaps the child when it ends, from the main loop, without blocking it.
void reap_later(pid_t pid) { g_child_watch_add(pid, &on_child_ended, nullptr); }

// Waits for `pid` to end, at most kWaitLimitMs; its wait status, or nothing
// when it is still running (it is then reaped later).
std::optional<int> wait_child(pid_t pid) {
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    pollfd ready{.fd = static_cast<int>(fd), .events = POLLIN, .revents = 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    int polled = 0;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      polled = poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (polled >= 0 || errno != EINTR) break;
    }
    close(static_cast<int>(fd));
    if (polled == 0) {
      reap_later(pid);
      return std::nullopt;
    }
  }
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return std::nullopt;
  }
}

// The cancel run: spd-say -C, streams inherited, waited for; its outcome
// does not matter.
void cancel_speech() {
  if (auto pid = start_child({kSpeaker, "-C"}, /*quiet=*/false)) (void)wait_child(*pid);
}

}  // namespace

std::optional<std::string> find_speech_synthesizer() {
  auto pid = start_child({"which", kSpeaker}, /*quiet=*/true);
  if (!pid) return std::nullopt;
  auto status = wait_child(*pid);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return std::string(kSpeaker);
}

std::string speech_rate_arg(float rate) {
  if (rate < 0.1f) rate = 0.1f;
  if (rate > 2.0f) rate = 2.0f;
  const float scaled = std::round((rate - 1.0f) * 100.0f);
  std::int32_t value = 0;  // NaN, which no JSON number gives, speaks at the normal rate
  if (scaled >= 2147483648.0f) {
    value = std::numeric_limits<std::int32_t>::max();
  } else if (scaled < -2147483648.0f) {
    value = std::numeric_limits<std::int32_t>::min();
  } else if (!std::isnan(scaled)) {
    value = static_cast<std::int32_t>(scaled);
  }
  if (value > 100) value = 100;
  if (value < -100) value = -100;
  return std::to_string(value);
}

float speech_rate_value(double rate) noexcept {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (rate > kMax) return std::numeric_limits<float>::infinity();
  if (rate < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(rate);
}

std::string_view speech_language_code(std::string_view lang) noexcept {
  return lang.substr(0, lang.find_first_of("-_"));
}

std::string_view speech_text(std::string_view text) noexcept {
  std::size_t scalars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a scalar value
    if (scalars == kMaxSpokenScalars) return text.substr(0, i);
    ++scalars;
  }
  return text;
}

std::vector<std::string> speak_arguments(std::string_view text, const std::optional<std::string>& lang,
                                         float rate) {
  std::vector<std::string> args{"-r", speech_rate_arg(rate)};
  if (lang) {
    args.emplace_back("-l");
    args.emplace_back(speech_language_code(*lang));
  }
  args.emplace_back("--");
  args.emplace_back(text);
  return args;
}

void tts_available(const fw::Invoke& call) {
  TtsAvailabilityCache& cache = availability_cache();
  if (!cache.probed) {
    cache.available = find_speech_synthesizer().has_value();
    cache.probed = true;
  }
  call.resolve(cache.available);
}

void tts_speak(const fw::Invoke& call) {
  auto text = call.arg_string("text");
  if (!text) return call.reject(text.error().message);
  auto lang = call.arg_opt_string("lang");
  if (!lang) return call.reject(lang.error().message);
  auto rate = call.arg_opt_number("rate");
  if (!rate) return call.reject(rate.error().message);

  if (!find_speech_synthesizer()) return call.reject("no tts backend");
  const std::string_view spoken = speech_text(*text);
  if (signin::text::trim_white_space(spoken).empty()) return call.resolve(nullptr);
  // A process argument ends at the first NUL: refuse rather than say a part
  // of the text as if it were all of it.
  if (spoken.find('\0') != std::string_view::npos) {
    return call.reject("tts_speak: the text holds a NUL character");
  }

  cancel_speech();
  std::vector<std::string> args{kSpeaker};
  for (auto& arg : speak_arguments(spoken, *lang, speech_rate_value(rate->value_or(1.0)))) {
    args.push_back(std::move(arg));
  }
  auto pid = start_child(args, /*quiet=*/true);
  if (!pid) return call.reject(std::generic_category().message(pid.error()));
  reap_later(*pid);
  call.resolve(nullptr);
}

void tts_stop(const fw::Invoke& call) {
  if (find_speech_synthesizer()) cancel_speech();
  call.resolve(nullptr);
}

}  // namespace velko
