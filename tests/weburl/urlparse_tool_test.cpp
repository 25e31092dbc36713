// The urlparse tool: one JSON object per URL, bad lines answered, usage errors 64.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The status stays -1 when the command could not be started or did not exit normally, so it cannot
// be mistaken for an exit code.
struct run_result {
  int status = -1;
  std::string out;
};

// Path of the tool, from the environment or, if that is unset or empty, the compiled-in folder.
// Callers put it in single quotes because the command goes through a shell.
std::string tool() {
  const char* dir = std::getenv("VELKO_BINARY_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : VELKO_DEFAULT_BINARY_DIR) + "/urlparse";
}

// Runs a shell command line and collects its standard output.
run_result run(const std::string& command) {
  run_result result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk{};
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.out.append(chunk.data(), n);
  // Output is read to its end before pclose waits; a child blocked on a full pipe would otherwise
  // never exit.
  const int status = ::pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit; a command ended by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(UrlparseTool, PrintsComponentsInOrder) {
  const auto r = run("'" + tool() + "' 'HTTP://u@EXAMPLE.com:81/a/../b?q#f'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"href\":\"http://u@example.com:81/b?q#f\",\"origin\":\"http://example.com:81\","
            "\"protocol\":\"http:\",\"username\":\"u\",\"password\":\"\",\"host\":\"example.com:81\","
            "\"hostname\":\"example.com\",\"port\":\"81\",\"pathname\":\"/b\",\"search\":\"?q\","
            "\"hash\":\"#f\"}\n");
}

TEST(UrlparseTool, BaseAndFailure) {
  // Position 1 is right after the opening brace, so this also checks that href is the first key.
  EXPECT_EQ(run("'" + tool() + "' x 'sc://h/d/'").out.find("\"href\":\"sc://h/d/x\""), 1u);
  const auto failed = run("'" + tool() + "' 'http://[::1'");
  // A URL that does not parse is an answer, not a tool error, hence status 0.
  EXPECT_EQ(failed.status, 0);
  EXPECT_EQ(failed.out, "{\"failure\":true}\n");
}

TEST(UrlparseTool, LinesAnswerEveryLine) {
  // printf writes each single-quoted argument as one line.
  const std::string lines_in =
      "'{\"input\":\"b\",\"base\":\"http://a/\"}' '{\"input\":\"b\",\"base\":null}' 'not json' "
      "'{\"input\":1}' '{\"input\":\"b\",\"base\":\"not a base\"}' '{\"input\":\"a:b\"}'";
  // A pipeline's status is that of its last command, here the tool and not printf.
  const auto r = run("printf '%s\\n' " + lines_in + " | '" + tool() + "' --lines");
  EXPECT_EQ(r.status, 0);
  std::size_t lines = 0;
  for (const char c : r.out) lines += c == '\n';
  // Six lines go in, malformed ones included, so six must come out; a dropped line would break the
  // match between input and answer.
  EXPECT_EQ(lines, 6u) << r.out;
  EXPECT_NE(r.out.find("{\"href\":\"http://a/b\""), std::string::npos);
  EXPECT_NE(r.out.find("{\"error\":"), std::string::npos);
  EXPECT_NE(r.out.find("{\"href\":\"a:b\""), std::string::npos);
}

TEST(UrlparseTool, BadUsageExits64) {
  // No argument and three arguments are both refused; one or two are a URL with an optional base.
  EXPECT_EQ(run("'" + tool() + "' 2>/dev/null").status, 64);
  EXPECT_EQ(run("'" + tool() + "' a b c 2>/dev/null").status, 64);
}

}  // namespace
