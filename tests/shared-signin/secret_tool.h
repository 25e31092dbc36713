// The session's `secret-tool`, standing in for another program of the
// product that reads and writes the credential store on its own.
#pragma once

#include <cstdio>
#include <string>

namespace signin_test {

// What secret_tool() gives when the tool exits non-zero.
inline const std::string kToolFailed = "\x01" "failed";

// Runs a secret-tool command line (arguments already quoted for the shell),
// feeding `input` on its standard input when given; returns its output
// (with standard error too when `with_stderr`: `search` prints the
// attributes there).
inline std::string secret_tool(const std::string& arguments, const std::string* input = nullptr,
                               bool with_stderr = false) {
  const std::string command = "secret-tool " + arguments + (with_stderr ? " 2>&1" : " 2>/dev/null");
  FILE* pipe = ::popen(command.c_str(), input ? "w" : "r");
  if (pipe == nullptr) return kToolFailed;
  std::string output;
  if (input) {
    std::fwrite(input->data(), 1, input->size(), pipe);
  } else {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  }
  return ::pclose(pipe) == 0 ? output : kToolFailed;
}

}  // namespace signin_test
