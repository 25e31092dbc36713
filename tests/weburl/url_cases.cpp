/*
 * Feeds JSON test entries to weburl::parse and collects a line of text for each entry whose result
 * differs from the expected one. Both runners go through parse_to_json, so failures and components
 * alike are compared as JSON values. An entry adds at most one line to the differences, which
 * passed() relies on when it subtracts their count from the entries checked. The folder lookups
 * and read_json supply the data and keep no state between calls.
 */
#include "url_cases.h"

#include <weburl/url.h>

#include <array>
#include <cstdlib>
#include <fstream>

namespace weburl_test {

namespace {

// These names must match the keys parse_to_json writes; their order is the order in which
// mismatches appear in a difference line.
constexpr std::array<const char*, 11> kComponents{
    "href", "origin", "protocol", "username", "password", "host",
    "hostname", "port", "pathname", "search", "hash"};

// Indent -1 keeps the text on one line and the true escapes non-ASCII characters, so odd inputs
// stay readable in a log. The replace handler substitutes invalid UTF-8, where the default handler
// would throw.
std::string show(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// A missing base and a null one both mean no base. An empty string is still a base and goes to the
// parser.
std::optional<std::string> base_of(const nlohmann::json& entry) {
  if (!entry.contains("base") || entry["base"].is_null()) return std::nullopt;
  return entry["base"].get<std::string>();
}

}  // namespace

nlohmann::json parse_to_json(const std::string& input, const std::optional<std::string>& base) {
  const nlohmann::json failure = {{"failure", true}};
  std::optional<weburl::url> parsed_base;
  if (base) {
    auto b = weburl::parse(*base);
    // A base that does not parse fails the whole entry, even if the input is absolute and would
    // parse alone.
    if (!b) return failure;
    parsed_base = std::move(*b);
  }
  // The parser takes the base by pointer, so parsed_base is declared outside the if block to be
  // alive here.
  const auto url = weburl::parse(input, parsed_base ? &*parsed_base : nullptr);
  if (!url) return failure;
  return {{"href", url->href()},         {"origin", url->origin()},
          {"protocol", url->protocol()}, {"username", url->username()},
          {"password", url->password()}, {"host", url->host()},
          {"hostname", url->hostname()}, {"port", url->port()},
          {"pathname", url->pathname()}, {"search", url->search()},
          {"hash", url->hash()}};
}

case_result run_url_cases(const nlohmann::json& entries) {
  case_result result;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    ++result.checked;
    const auto input = entry["input"].get<std::string>();
    const auto base = base_of(entry);
    const auto actual = parse_to_json(input, base);
    const std::string where = show(input) + (base ? " against " + show(*base) : "");
    if (entry.value("failure", false)) {
      if (!actual.contains("failure")) {
        result.differences.push_back(where + ": expected failure, got " + actual["href"].dump());
      }
      // An entry that expects failure has no components to compare.
      continue;
    }
    if (actual.contains("failure")) {
      result.differences.push_back(where + ": unexpected failure, expected " + show(entry["href"]));
      continue;
    }
    std::string diff;
    for (const char* key : kComponents) {
      // Only the components an entry names are checked; one without "origin", say, passes whatever
      // the origin is.
      if (!entry.contains(key)) continue;
      if (entry[key] != actual[key]) {
        diff += std::string(" ") + key + "=" + show(actual[key]) + " (expected " + show(entry[key]) + ")";
      }
    }
    // All mismatches of one entry share one line; a line per component would make passed() too
    // low.
    if (!diff.empty()) result.differences.push_back(where + ":" + diff);
  }
  return result;
}

case_result run_toascii_cases(const nlohmann::json& entries) {
  // As the web-platform-tests do it: through the host parser of a URL.
  case_result result;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    ++result.checked;
    const auto input = entry["input"].get<std::string>();
    // The added "/x" shows whether the input stayed within the host: "a/b" would give the path
    // "/b/x" instead of "/x" and so be reported as a difference.
    const auto actual = parse_to_json("https://" + input + "/x", std::nullopt);
    if (entry["output"].is_null()) {
      if (!actual.contains("failure")) {
        result.differences.push_back(show(input) + ": expected failure, got " + show(actual["host"]));
      }
      continue;
    }
    const auto output = entry["output"].get<std::string>();
    if (actual.contains("failure")) {
      result.differences.push_back(show(input) + ": unexpected failure, expected " + show(output));
    } else if (actual["host"] != output || actual["hostname"] != output ||
               actual["pathname"] != "/x" || actual["href"] != "https://" + output + "/x") {
      result.differences.push_back(show(input) + ": href " + show(actual["href"]) + " (expected " +
                                   show("https://" + output + "/x") + ")");
    }
  }
  return result;
}

std::filesystem::path source_dir() {
  // An empty variable counts as unset and falls back to the compiled-in folder.
  if (const char* dir = std::getenv("VELKO_SOURCE_DIR"); dir != nullptr && *dir != '\0') return dir;
  return VELKO_DEFAULT_SOURCE_DIR;
}

std::optional<std::filesystem::path> conformance_dir() {
  const auto dir = source_dir() / ".." / "shared" / "conformance" / "url";
  std::error_code ec;
  // With the error_code overload a missing or unreadable folder gives std::nullopt instead of an
  // exception, and the caller decides whether to skip or fail.
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

nlohmann::json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  // A file that cannot be opened reads as empty input, which is not valid JSON, so parse throws
  // and the test fails.
  return nlohmann::json::parse(in);
}

}  // namespace weburl_test
