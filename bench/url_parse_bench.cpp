// How fast weburl::parse() is on typical and on long inputs.
#include <benchmark/benchmark.h>
#include <weburl/url.h>

#include <string>

namespace {

void parse_one(benchmark::State& state, const std::string& input, const weburl::url* base) {
  for (auto _ : state) {
    auto url = weburl::parse(input, base);
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

void BM_PanelAddress(benchmark::State& state) {
  parse_one(state, "https://app.example.ir/app/computers?standalone=1&sv=1.0.0.16", nullptr);
}

void BM_FullUrl(benchmark::State& state) {
  parse_one(state, "https://user:pass@Sub.Example.COM:8443/a/./b/../c%20d?x=1&y=%zz#frag ment",
            nullptr);
}

void BM_UnicodeHost(benchmark::State& state) {
  parse_one(state, "https://b\xC3\xBC" "cher.example/stra\xC3\x9F" "e", nullptr);
}

void BM_Ipv6Host(benchmark::State& state) {
  parse_one(state, "http://[2001:db8:0:0:1:0:0:1]:8080/", nullptr);
}

void BM_Relative(benchmark::State& state) {
  const auto base = weburl::parse("https://example.com/a/b/c/d?q#f");
  parse_one(state, "../../x/y?z", &*base);
}

void BM_LongPath(benchmark::State& state) {
  std::string input = "https://example.com/";
  while (input.size() < static_cast<std::size_t>(state.range(0))) input += "segment/";
  parse_one(state, input, nullptr);
}

BENCHMARK(BM_PanelAddress);
BENCHMARK(BM_FullUrl);
BENCHMARK(BM_UnicodeHost);
BENCHMARK(BM_Ipv6Host);
BENCHMARK(BM_Relative);
BENCHMARK(BM_LongPath)->Range(1 << 10, 1 << 20);

}  // namespace

BENCHMARK_MAIN();
