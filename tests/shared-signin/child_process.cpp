#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace signin_test {

pid_t spawn(const std::vector<std::string>& argv, const EnvChanges& env) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (!env.contains(name)) entries.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (value != kUnset) entries.push_back(name + "=" + value);

  std::vector<char*> env_ptrs;
  for (auto& entry : entries) env_ptrs.push_back(entry.data());
  env_ptrs.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  for (auto& arg : args) arg_ptrs.push_back(arg.data());
  arg_ptrs.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, args.front().c_str(), nullptr, nullptr, arg_ptrs.data(), env_ptrs.data());
  if (rc != 0) throw std::runtime_error("posix_spawn " + args.front() + " failed");
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int run_self_as_child(const std::string& test_name, EnvChanges env) {
  env.insert_or_assign("VELKO_TEST_CHILD", std::string(1, '1'));
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return wait_exit(spawn({self, "--gtest_filter=" + test_name, "--gtest_also_run_disabled_tests"}, env));
}

bool is_child() {
  const char* flag = std::getenv("VELKO_TEST_CHILD");
  return flag != nullptr && std::string(flag) == "1";
}

}  // namespace signin_test
