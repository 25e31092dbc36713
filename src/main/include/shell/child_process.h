// Outside programs started and left running: never waited for, reaped by the
// main loop when they end so that none lingers as a zombie.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace velko {

struct ChildSpec {
  std::string program;             // a path; a bare name too when search_path
  std::vector<std::string> args;   // after the program itself (argv[0])
  bool search_path = false;        // find a bare name through PATH
  bool quiet = false;              // standard output and error to /dev/null
};

// Starts the program with standard input (and, unless quiet, output and
// error), the environment and the working directory inherited, and returns
// at once. The error is the system's message text.
[[nodiscard]] std::expected<pid_t, std::string> start_child(const ChildSpec& spec);

}  // namespace velko
