// Outside programs: started with SIGPIPE at its default, no blocked signals
// and no descriptor of ours beyond the standard three, and either left running (reaped by the main loop when they end,
// so that none lingers as a zombie) or waited for, within a limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace velko {

struct ChildSpec {
  std::string program;             // a path; a bare name too when search_path
  std::vector<std::string> args;   // after the program itself (argv[0])
  bool search_path = false;        // find a bare name through PATH
  bool quiet = false;              // standard output and error to /dev/null
  // An open file (above 2) to run instead of `program`, which stays argv[0]:
  // what runs is the file that was checked, whatever its name points at now.
  int exec_fd = -1;
};

// Starts the program with standard input (and, unless quiet, output and
// error), the environment and the working directory inherited, and returns
// at once. The error is the system's message text.
[[nodiscard]] std::expected<pid_t, std::string> start_child(const ChildSpec& spec);

// The same, for a child the caller waits for with wait_child.
[[nodiscard]] std::expected<pid_t, std::string> start_waited_child(const ChildSpec& spec);

// Waits at most `limit` for a child of start_waited_child to end: its wait
// status, or nothing when it is still running then (the main loop reaps it
// later) or could not be waited for.
[[nodiscard]] std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds limit);

}  // namespace velko
