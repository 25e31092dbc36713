#include "shell/tts_commands.h"

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "shared_signin/unicode_text.h"
#include "shell/child_process.h"

namespace velko {
namespace {

constexpr const char* kSpeaker = "spd-say";
constexpr std::size_t kMaxSpokenScalars = 400;
// The waited-for runs normally end at once; one that does not is left to
// the child watch rather than freezing every window.
constexpr std::chrono::milliseconds kWaitLimit{10000};

TtsAvailabilityCache& availability_cache() {
  static TtsAvailabilityCache cache;
  return cache;
}

// The cancel run: spd-say -C, streams inherited, waited for; its outcome
// does not matter.
void cancel_speech() {
  if (auto pid = start_waited_child({.program = kSpeaker, .args = {"-C"}, .search_path = true})) {
    (void)wait_child(*pid, kWaitLimit);
  }
}

}  // namespace

std::optional<std::string> find_speech_synthesizer() {
  auto pid = start_waited_child({.program = "which", .args = {kSpeaker}, .search_path = true, .quiet = true});
  if (!pid) return std::nullopt;
  auto status = wait_child(*pid, kWaitLimit);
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
  // A process argument ends at the first NUL: refuse a language code that
  // would reach the speaker cut short.
  if (*lang && speech_language_code(**lang).find('\0') != std::string_view::npos) {
    return call.reject("tts_speak: the language holds a NUL character");
  }

  if (!find_speech_synthesizer()) return call.reject("no tts backend");
  const std::string_view spoken = speech_text(*text);
  if (signin::text::trim_white_space(spoken).empty()) return call.resolve(nullptr);
  // A process argument ends at the first NUL: refuse rather than say a part
  // of the text as if it were all of it.
  if (spoken.find('\0') != std::string_view::npos) {
    return call.reject("tts_speak: the text holds a NUL character");
  }

  cancel_speech();
  auto pid = start_child({.program = kSpeaker,
                          .args = speak_arguments(spoken, *lang, speech_rate_value(rate->value_or(1.0))),
                          .search_path = true,
                          .quiet = true});
  if (!pid) return call.reject(pid.error());
  call.resolve(nullptr);
}

void tts_stop(const fw::Invoke& call) {
  if (find_speech_synthesizer()) cancel_speech();
  call.resolve(nullptr);
}

}  // namespace velko
