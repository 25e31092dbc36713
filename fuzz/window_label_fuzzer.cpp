// The window label made from a page's `label`: always a label the framework
// takes, at most 48 bytes, the page's own label characters in order.
#include <framework/framework.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/window_commands.h"

namespace {

bool is_label_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string kept;
  for (const char c : text) {
    if (is_label_byte(c) && kept.size() < 48) kept += c;
  }
  const std::string label = velko::sanitize_window_label(text);
  if (label != (kept.empty() ? "velko-game" : kept)) std::abort();
  if (!fw::is_valid_label(label)) std::abort();
  if (velko::sanitize_window_label(std::nullopt) != "velko-game") std::abort();
  return 0;
}
