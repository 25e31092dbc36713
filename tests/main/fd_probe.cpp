// A stand-in for a started program: writes, to the file named by
// VELKO_TEST_FD_RECORD, one line per descriptor it was started with, its
// number and what it names, then its "SigBlk:" and "SigIgn:" lines of
// /proc/self/status, and ends with status 0. The file appears whole (written
// aside, then renamed), so a test may read it once it exists.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
  const char* record = std::getenv("VELKO_TEST_FD_RECORD");
  if (record == nullptr) return 2;
  std::string lines;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 3;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == ::dirfd(dir)) continue;
    char target[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    lines += name + " " + std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0) + "\n";
  }
  ::closedir(dir);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) lines += line + "\n";
  }
  const std::string part = std::string(record) + ".part";
  std::FILE* out = std::fopen(part.c_str(), "w");
  if (out == nullptr) return 4;
  std::fputs(lines.c_str(), out);
  if (std::fclose(out) != 0 || std::rename(part.c_str(), record) != 0) return 5;
  return 0;
}
