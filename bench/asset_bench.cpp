// Serving the embedded front end: bytes stored and served per file beside the reference build's
// figures, the script the page loads before it can show the sign-in screen, and the time to
// decompress each file as the shell does on every request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

std::string served_text(const tavelo::config::AssetEntry& entry) {
  auto bytes = tavelo::config::decompress(entry);
  if (!bytes) return {};
  return {bytes->begin(), bytes->end()};
}

// Every quoted value after `marker` in `text`, e.g. the paths of `src="` or `from"`.
std::vector<std::string> quoted_after(std::string_view text, std::string_view marker) {
  std::vector<std::string> found;
  for (auto at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    const auto start = at + marker.size();
    const auto end = text.find('"', start);
    if (end == std::string_view::npos) break;
    found.emplace_back(text.substr(start, end - start));
  }
  return found;
}

// The page's own scripts and module preloads, then every module they import statically
// (minified `import{…}from"./x.js"` and `import"./x.js"`); the lazily imported chunks
// (`import("./x.js")`) load only when their area is first shown.
void print_first_load() {
  const auto page = tavelo::config::find_asset("/index.html");
  if (!page) return;
  const auto html = served_text(*page);
  std::vector<std::string> pending;
  for (const auto& marker : {std::string_view("src=\"/"), std::string_view("href=\"/")}) {
    for (auto& path : quoted_after(html, marker)) {
      if (path.ends_with(".js")) pending.push_back("/" + path);
    }
  }
  std::set<std::string> loaded;
  std::size_t served = 0;
  while (!pending.empty()) {
    const auto path = pending.back();
    pending.pop_back();
    if (!loaded.insert(path).second) continue;
    const auto entry = tavelo::config::find_asset(path);
    if (!entry) continue;
    served += entry->size;
    const auto code = served_text(*entry);
    const auto folder = path.substr(0, path.rfind('/') + 1);
    for (const auto& marker : {std::string_view("from\"./"), std::string_view("import\"./")}) {
      for (const auto& relative : quoted_after(code, marker)) pending.push_back(folder + relative);
    }
  }
  std::printf(
      "first load: %zu scripts, %zu bytes served, %.3f of the reference main module served\n",
      loaded.size(), served, static_cast<double>(served) / kReferenceMainServed);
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
  print_first_load();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
