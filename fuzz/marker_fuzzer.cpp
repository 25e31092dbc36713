// The reader of the signed-out-at marker, a file any program of the user may
// write. The bytes become the marker's content; reading must not fail and
// must give 0 for any text that is not an integer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <shared_signin/signed_out_marker.h>

namespace {

// A folder of its own, removed when the run ends.
struct Folder {
  std::filesystem::path path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marker-fuzz.XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& folder() {
  static const Folder made;
  return made.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = folder() / "signed-out-at";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  const std::int64_t value = signin::read_signed_out_at(folder());
  bool has_digit = false;
  for (std::size_t i = 0; i < size; ++i) has_digit = has_digit || (data[i] >= '0' && data[i] <= '9');
  if (value != 0 && !has_digit) std::abort();
  return 0;
}
