// MD5 throughput in memory: ours against OpenSSL's, on the same buffers in the same run.
#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "md5.h"
#include "pattern_bytes.h"

namespace {

void BM_Md5Ours(benchmark::State& state) {
  const auto bytes = zx::test::PatternBytes(std::size_t(state.range(0)));
  for (auto _ : state) {
    zx::Md5Context ctx;
    zx::Md5Init(ctx);
    zx::Md5Update(ctx, bytes.data(), std::uint32_t(bytes.size()));
    benchmark::DoNotOptimize(zx::Md5Final(ctx));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The deprecated one-call API is the shortest path into OpenSSL's assembly MD5 block function.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_Md5OpenSsl(benchmark::State& state) {
  const auto bytes = zx::test::PatternBytes(std::size_t(state.range(0)));
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, bytes.data(), bytes.size());
    MD5_Final(digest, &ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The highest throughput of the repetitions: applied to bytes_per_second, "max" is the fastest run,
// which a busy machine disturbs least.
double Fastest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

}  // namespace

// Run with --benchmark_enable_random_interleaving=true, so that the repetitions of ours and of the
// baseline alternate and a change in the machine's load falls on both alike.
BENCHMARK(BM_Md5Ours)->Arg(16 << 10)->Arg(1 << 20)->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("max", Fastest);
BENCHMARK(BM_Md5OpenSsl)->Arg(16 << 10)->Arg(1 << 20)->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("max", Fastest);
BENCHMARK_MAIN();
