// Cost of one access check against the program's compiled-in tables (goal:
// under 1 us a call). Run by hand: build-*/bench/access_check_bench
#include <benchmark/benchmark.h>

#include <string>

#include <velko/app_context.h>
#include <velko/build_settings.h>

namespace {

const fw::AccessData& access() {
  static const fw::AccessData data = velko::build_access_data();
  return data;
}

void run(benchmark::State& state, std::string_view key, std::string_view window,
         const fw::CallOrigin& origin) {
  const auto& data = access();
  for (auto _ : state) {
    auto result = data.check(key, window, window, origin);
    benchmark::DoNotOptimize(result);
  }
}

// The Origin header of a panel page: admitted by rules 2 and 4.
void BM_PanelOriginAdmitted(benchmark::State& state) {
  run(state, "velko_signin_state", "main",
      fw::CallOrigin::remote("https://" + std::string(velko::kAppHost)));
}
BENCHMARK(BM_PanelOriginAdmitted);

// A full page address with path and query, as the web view's address gives it.
void BM_PanelAddressAdmitted(benchmark::State& state) {
  run(state, "plugin:event|listen", "main",
      fw::CallOrigin::remote("https://" + std::string(velko::kAppHost) +
                             "/app/computers?standalone=1&sv=1.0.0.16"));
}
BENCHMARK(BM_PanelAddressAdmitted);

void BM_DeepSubdomainAdmitted(benchmark::State& state) {
  run(state, "tts_speak", "private-1",
      fw::CallOrigin::remote("https://a.b.c." + std::string(velko::kProductDomain)));
}
BENCHMARK(BM_DeepSubdomainAdmitted);

void BM_ForeignOriginRefused(benchmark::State& state) {
  run(state, "tts_speak", "main", fw::CallOrigin::remote("https://example.org"));
}
BENCHMARK(BM_ForeignOriginRefused);

void BM_GameWindowRefused(benchmark::State& state) {
  run(state, "tts_available", "velko-game",
      fw::CallOrigin::remote("https://" + std::string(velko::kAppHost)));
}
BENCHMARK(BM_GameWindowRefused);

void BM_UnknownKeyRefused(benchmark::State& state) {
  run(state, "plugin:window|close", "main", fw::CallOrigin::local());
}
BENCHMARK(BM_UnknownKeyRefused);

void BM_LocalContentAdmitted(benchmark::State& state) {
  run(state, "velko_window_ctl", "main", fw::CallOrigin::local());
}
BENCHMARK(BM_LocalContentAdmitted);

}  // namespace

BENCHMARK_MAIN();
