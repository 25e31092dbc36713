#include "shell/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velko {

void fatal(std::string_view message, std::string_view detail) noexcept {
  std::string line;
  try {
    line.append(message);
    if (!detail.empty() && !line.ends_with(": ")) line += ": ";
    line.append(detail);
    line.push_back('\n');
  } catch (...) {
    line.clear();
  }
  if (line.empty()) line.assign(message.data(), message.size());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace velko
