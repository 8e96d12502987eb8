// The hosted answer's relay, per piece from the network bytes to the script that hands the
// event to the page (the shell evaluates that text in each window), against
// the provider path's per-piece work on the native side (the HTTP plug-in's body read: the
// network bytes as base64 in the reply's JSON text) on the same pieces. Both are timed at 1,000
// and 100,000 pieces, so a per-piece cost that grows with the answer's length shows.
// Prints hosted/provider per piece at the end.
#include "api/stream_assembler.h"
#include "lib/base64.h"
#include "lib/events.h"
#include "lib/reply.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using zorvek::Json;

// One network read per event, as a streaming service sends them.
std::vector<std::string> network_pieces(int n) {
  std::vector<std::string> pieces;
  pieces.reserve(n);
  for (int i = 0; i < n; ++i) {
    const Json event = {{"id", "chatcmpl-1"},
                        {"choices", {{{"index", 0}, {"delta", {{"content", "word" + std::to_string(i % 97) + " "}}}}}}};
    pieces.push_back("data: " + event.dump() + "\n\n");
  }
  return pieces;
}

std::map<int, double> hosted_ns, provider_ns;

void BM_HostedRelay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto pieces = network_pieces(n);
  const Json stream = "hosted_1765700000000_1_abcdefgh";
  std::size_t bytes = 0;
  for (auto _ : state) {
    zorvek::api::StreamAssembler assembler([&](const std::string& piece) {
      bytes += zorvek::page_event_script("chat_stream_chunk", Json(piece), stream).size();
    });
    for (const auto& p : pieces) assembler.feed(p);
    benchmark::DoNotOptimize(assembler.answer().size());
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ProviderRelay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto pieces = network_pieces(n);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& p : pieces) {
      auto data = reinterpret_cast<const std::uint8_t*>(p.data());
      const zorvek::Reply reply = zorvek::Reply::success(Json{{"data", zorvek::base64::encode({data, p.size()})},
                                                              {"done", false}});
      bytes += reply.json_text().size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_HostedRelay)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProviderRelay)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const std::string name = r.benchmark_name();
      const int n = std::stoi(name.substr(name.find('/') + 1));
      const double per_piece = r.GetAdjustedRealTime() / static_cast<double>(n) * 1e6;  // ms → ns
      (name.starts_with("BM_Hosted") ? hosted_ns : provider_ns)[n] = per_piece;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nper piece: hosted relay / provider path\n");
  for (const auto& [n, hosted] : hosted_ns) {
    if (!provider_ns.count(n)) continue;
    std::printf("  %6d pieces: hosted %.0f ns, provider %.0f ns, ratio %.2f\n", n, hosted, provider_ns[n],
                hosted / provider_ns[n]);
  }
  benchmark::Shutdown();
  return 0;
}
