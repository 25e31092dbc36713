#include "velko_signin/signin_log.h"

#include <unistd.h>

#include <string>

namespace velko {

void signin_log(std::string_view message) noexcept {
  try {
    std::string line = "[velko-signin] ";
    line.append(message);
    line += '\n';
    // Nothing to do about a line that cannot be written.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  } catch (...) {
  }
}

}  // namespace velko
