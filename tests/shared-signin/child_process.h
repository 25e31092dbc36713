// Runs programs (this test binary included) as child processes with a
// changed environment: the way to test what a process-wide setting (the
// session bus address) or several processes at once do.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace signin_test {

// Environment changes for the child: each value sets its variable; the value
// kUnset removes it.
using EnvChanges = std::map<std::string, std::string>;
inline const std::string kUnset = "\x01unset";

// Starts `argv` with this process's environment changed by `env`.
[[nodiscard]] pid_t spawn(const std::vector<std::string>& argv, const EnvChanges& env);
// Waits for `pid`; its exit status, or 128 + signal.
int wait_exit(pid_t pid);

// Runs this test binary again with only `test_name` ("Suite.DISABLED_Name",
// a test that runs only this way) selected
// and VELKO_TEST_CHILD=1 added to `env`; returns the exit status.
int run_self_as_child(const std::string& test_name, EnvChanges env);
// True inside such a child.
[[nodiscard]] bool is_child();

}  // namespace signin_test
