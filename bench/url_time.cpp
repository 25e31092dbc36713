// One timing run of weburl::parse() over the inputs of url_inputs.json, and
// of the remote access check; bench/url_vs_node.mjs runs it in turn with
// url_time.mjs (Node's `new URL` on the same inputs) and prints the ratios.
//   url_time INPUTS.json   prints one JSON object a line: name, ns, bytes or the goal
#include <weburl/url.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velko/app_context.h>
#include <velko/build_settings.h>

namespace {

using clock_type = std::chrono::steady_clock;

// A remote access check should take less than this.
constexpr double kAccessCheckGoalNs = 400;

template <class T>
void keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

// Nanoseconds per call of `f`: after 100 ms of warming up (as url_time.mjs
// does for Node's JIT), the fastest of five batches of about 10 ms (other
// work on the machine only ever adds time).
template <class F>
double ns_per_call(F&& f) {
  const auto batch = [&](std::size_t n) {
    const auto start = clock_type::now();
    for (std::size_t i = 0; i < n; ++i) f();
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
  };
  for (const auto warm = clock_type::now(); clock_type::now() - warm < std::chrono::milliseconds(100);) {
    batch(100);
  }
  std::size_t n = 1;
  double spent = batch(n);
  while (spent < 2e6) {
    n *= 2;
    spent = batch(n);
  }
  n = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(n) * 1e7 / spent));
  std::vector<double> per_call;
  for (int i = 0; i < 5; ++i) per_call.push_back(batch(n) / static_cast<double>(n));
  return std::ranges::min(per_call);
}

std::string expand(const nlohmann::json& entry) {
  std::string input = entry.at("input").get<std::string>();
  if (entry.contains("repeat")) {
    const auto repeat = entry["repeat"].get<std::string>();
    const auto bytes = entry.at("bytes").get<std::size_t>();
    while (input.size() < bytes) input += repeat;
  }
  return input;
}

void print(nlohmann::json line) { std::printf("%s\n", line.dump().c_str()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: url_time INPUTS.json\n");
    return 64;
  }
  std::ifstream in(argv[1]);
  const auto entries = nlohmann::json::parse(in, nullptr, false);
  if (entries.is_discarded() || !entries.is_array()) {
    std::fprintf(stderr, "url_time: %s is not a JSON array\n", argv[1]);
    return 65;
  }
  for (const auto& entry : entries) {
    const std::string input = expand(entry);
    if (!weburl::parse(input)) {
      std::fprintf(stderr, "url_time: %s does not parse\n", input.substr(0, 80).c_str());
      return 65;
    }
    print({{"name", entry.at("name")},
           {"ns", ns_per_call([&] { keep(weburl::parse(input)); })},
           {"bytes", input.size()}});
  }

  // The remote access check of a page call from the panel: its Origin
  // header, and a full page address.
  const fw::AccessData data = velko::build_access_data();
  const auto check = [&](const std::string& name, std::string_view key, const std::string& address) {
    const auto origin = fw::CallOrigin::remote(address);
    if (!data.check(key, "main", "main", origin)) {
      std::fprintf(stderr, "url_time: %s is refused\n", address.c_str());
      std::exit(65);
    }
    print({{"name", name},
           {"ns", ns_per_call([&] { keep(data.check(key, "main", "main", origin)); })},
           {"under_ns", kAccessCheckGoalNs}});
  };
  const std::string panel = "https://" + std::string(velko::kAppHost);
  check("access check, the panel origin", "velko_signin_state", panel);
  check("access check, the panel address", "plugin:event|listen",
        panel + "/app/computers?standalone=1&sv=1.0.0.16");
  return 0;
}
