// The speech commands: text-to-speech through speech-dispatcher's spd-say.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <framework/framework.h>

namespace velko {

// Whether spd-say is on the search path, asked once per process by
// tts_available. Main thread only.
struct TtsAvailabilityCache {
  bool probed = false;
  bool available = false;
};

// Runs `which spd-say` (output discarded) and waits for it: "spd-say" when it
// ended with status 0, else nothing.
[[nodiscard]] std::optional<std::string> find_speech_synthesizer();

// The value after -r: the rate clamped to 0.1..2, then (rate - 1) * 100
// rounded halves away from zero, in single precision, within -100..100.
[[nodiscard]] std::string speech_rate_arg(float rate);

// A JSON number as the nearest single-precision value (out-of-range values
// become infinities, which the clamp of speech_rate_arg takes in).
[[nodiscard]] float speech_rate_value(double rate) noexcept;

// The language code of `lang`: up to its first "-" or "_", unchanged.
[[nodiscard]] std::string_view speech_language_code(std::string_view lang) noexcept;

// The first 400 Unicode scalar values of valid UTF-8 `text`.
[[nodiscard]] std::string_view speech_text(std::string_view text) noexcept;

// The arguments of the speak run after the program name.
[[nodiscard]] std::vector<std::string> speak_arguments(std::string_view text,
                                                       const std::optional<std::string>& lang,
                                                       float rate);

// tts_available: bool from the cache, probing on the first call.
void tts_available(const fw::Invoke& call);
// tts_speak {text, lang?, rate?}: cancels what is being said, then starts the
// speaker without waiting for it; null, "no tts backend" or the system error.
void tts_speak(const fw::Invoke& call);
// tts_stop: cancels what is being said; always null.
void tts_stop(const fw::Invoke& call);

}  // namespace velko
