// Serving the embedded front end: bytes stored and served per file beside the reference build's
// figures, and the time to decompress each file as the shell does on every request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "config/asset_table.h"

namespace {

// Reference build: main module 223,818 bytes stored, 885,940 served.
constexpr double kReferenceMainStored = 223818;
constexpr double kReferenceMainServed = 885940;

void print_table() {
  std::printf("%-40s %10s %10s\n", "asset", "stored", "served");
  for (const auto& entry : tavelo::config::embedded_assets().entries) {
    std::printf("%-40.*s %10zu %10zu\n", static_cast<int>(entry.path.size()), entry.path.data(),
                entry.compressed.size(), entry.size);
  }
  std::printf("%-40s %10.0f %10.0f\n", "reference main module", kReferenceMainStored,
              kReferenceMainServed);
}

void BM_DecompressAsset(benchmark::State& state) {
  const auto& entry = tavelo::config::embedded_assets().entries[state.range(0)];
  for (auto _ : state) {
    auto bytes = tavelo::config::decompress(entry);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(std::string(entry.path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry.size));
  state.counters["served"] = static_cast<double>(entry.size);
  state.counters["stored"] = static_cast<double>(entry.compressed.size());
}

void all_assets(benchmark::internal::Benchmark* bench) {
  const auto count = tavelo::config::embedded_assets().entries.size();
  for (std::size_t i = 0; i < count; ++i) bench->Arg(static_cast<int64_t>(i));
}
BENCHMARK(BM_DecompressAsset)->Apply(all_assets);

}  // namespace

int main(int argc, char** argv) {
  print_table();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
