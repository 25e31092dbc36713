// urlparse: prints how weburl parses a URL, as one compact JSON object.
//   urlparse INPUT [BASE]
//   urlparse --lines   < lines of {"input": ..., "base": ... or null}
#include <weburl/url.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// Keeps the keys in the order they are written.
using json = nlohmann::ordered_json;

constexpr int kUsageError = 64;

json failure() { return {{"failure", true}}; }

json describe(const std::string& input, const std::optional<std::string>& base_text) {
  std::optional<weburl::url> base;
  if (base_text) {
    auto parsed_base = weburl::parse(*base_text);
    // A base that does not parse gives the same object as a bad input, and the input is then never
    // tried.
    if (!parsed_base) return failure();
    base = std::move(*parsed_base);
  }
  // The pointer refers into the local optional, which outlives this call.
  const auto url = weburl::parse(input, base ? &*base : nullptr);
  if (!url) return failure();
  return json{
      {"href", url->href()},         {"origin", url->origin()},
      {"protocol", url->protocol()}, {"username", url->username()},
      {"password", url->password()}, {"host", url->host()},
      {"hostname", url->hostname()}, {"port", url->port()},
      {"pathname", url->pathname()}, {"search", url->search()},
      {"hash", url->hash()},
  };
}

void print(const json& value) {
  // The indent of -1 keeps each value on a single line. The replace handler writes U+FFFD for
  // invalid UTF-8, where the default one would throw.
  std::cout << value.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

json describe_line(const std::string& line) {
  // With exceptions off, malformed text comes back as a discarded value, so a bad line becomes an
  // error object and the loop in main carries on.
  const auto request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object() || !request.contains("input") ||
      !request["input"].is_string()) {
    return {{"error", "expected a JSON object with an \"input\" text"}};
  }
  std::optional<std::string> base;
  // A missing base and a null one both leave the optional empty, but an empty string is parsed as
  // a base.
  if (request.contains("base") && !request["base"].is_null()) {
    if (!request["base"].is_string()) return {{"error", "\"base\" must be a text or null"}};
    base = request["base"].get<std::string>();
  }
  return describe(request["input"].get<std::string>(), base);
}

int usage() {
  std::cerr << "usage: urlparse INPUT [BASE]\n"
               "       urlparse --lines   (JSON lines {\"input\":...,\"base\":...} on stdin)\n";
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Selects line mode only as the sole argument; followed by another one, "--lines" is taken as
    // INPUT.
    if (argc == 2 && std::string(argv[1]) == "--lines") {
      std::string line;
      while (std::getline(std::cin, line)) {
        // Empty lines print nothing, so results pair up with the non-empty lines only.
        if (line.empty()) continue;
        print(describe_line(line));
      }
      return 0;
    }
    if (argc < 2 || argc > 3) return usage();
    std::optional<std::string> base;
    if (argc == 3) base = argv[2];
    print(describe(argv[1], base));
    // A URL that fails to parse also exits with 0; only the JSON tells.
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "urlparse: " << e.what() << '\n';
    return 1;
  }
}
