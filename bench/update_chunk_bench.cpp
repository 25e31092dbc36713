// How fast one update chunk is decoded, and decoded and appended to the
// download file, for the chunk sizes a page is likely to send; and how fast
// the call's JSON body that carries it is parsed, by the framework's reader
// and by nlohmann's parser as the arguments were parsed before it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "call_args.h"
#include "json_reference.h"
#include "shell/base64_chunk.h"
#include "shell/update_download.h"

namespace {

std::string encoded_chunk(std::size_t bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text(bytes / 3 * 4, 'A');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = kAlphabet[(i * 37 + i / 7) % 64];
  return text;
}

void BM_Decode(benchmark::State& state) {
  const std::string text = encoded_chunk(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto bytes = velko::decode_base64_chunk(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Decode)->Arg(64 << 10)->Arg(512 << 10)->Arg(4 << 20);

// The body of one velko_update_chunk call: {"chunk":"<base64>"}.
std::string chunk_body(std::size_t bytes) { return "{\"chunk\":\"" + encoded_chunk(bytes) + "\"}"; }

void BM_ParseBody(benchmark::State& state) {
  const std::string body = chunk_body(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto args = fw::detail::parse_call_args(body, "velko_update_chunk");
    benchmark::DoNotOptimize(args);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ParseBody)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_ParseBodyNlohmann(benchmark::State& state) {
  const std::string body = chunk_body(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto args = fw::json_reference::nlohmann_read(body, fw::detail::kMaxArgsDepth);
    benchmark::DoNotOptimize(args);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ParseBodyNlohmann)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Decode and append, lock and file open included; the file is emptied now
// and then so that the disk does not fill.
void BM_AppendChunk(benchmark::State& state) {
  const std::string text = encoded_chunk(static_cast<std::size_t>(state.range(0)));
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp ? tmp : "/tmp") + "/update-bench-XXXXXX";
  if (::mkdtemp(root.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  velko::UpdateSlot slot;
  std::size_t appended = 0;
  for (auto _ : state) {
    if (appended > (256u << 20)) {
      state.PauseTiming();
      (void)velko::begin_update(slot, "bench.deb", 0, root);
      appended = 0;
      state.ResumeTiming();
    } else if (!slot.pending) {
      (void)velko::begin_update(slot, "bench.deb", 0, root);
    }
    auto progress = velko::append_update_chunk(slot, text);
    benchmark::DoNotOptimize(progress);
    appended += text.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_AppendChunk)->Arg(64 << 10)->Arg(512 << 10)->Arg(4 << 20);

}  // namespace

BENCHMARK_MAIN();
