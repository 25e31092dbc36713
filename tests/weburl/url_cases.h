// Runs URL test data in the web-platform-tests format: URL parsing entries
// ({"input", "base", "href", ...} or {"failure": true}) and domain-to-ASCII
// entries ({"input", "output"}, output null for failure).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace weburl_test {

struct case_result {
  std::size_t checked = 0;
  std::vector<std::string> differences;  // one line per differing entry

  [[nodiscard]] std::size_t passed() const { return checked - differences.size(); }
  [[nodiscard]] double percent() const {
    return checked == 0 ? 100.0 : 100.0 * static_cast<double>(passed()) / static_cast<double>(checked);
  }
};

// The components the parser gives for `input` against `base`, in the data
// files' form; {"failure": true} when the input or the base fails.
[[nodiscard]] nlohmann::json parse_to_json(const std::string& input,
                                           const std::optional<std::string>& base);

// Runs every object of `entries`; strings are comments and are skipped.
[[nodiscard]] case_result run_url_cases(const nlohmann::json& entries);
[[nodiscard]] case_result run_toascii_cases(const nlohmann::json& entries);

// The folder of the shared conformance data, if present.
[[nodiscard]] std::optional<std::filesystem::path> conformance_dir();
[[nodiscard]] std::filesystem::path source_dir();
[[nodiscard]] nlohmann::json read_json(const std::filesystem::path& file);

}  // namespace weburl_test
