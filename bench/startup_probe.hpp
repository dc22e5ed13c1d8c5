#pragma once

// Shared by the two start-up probes: the page script that reports the first
// moment a script runs and then times no-op command round trips, and the
// clock both read. The launcher passes its own reading of CLOCK_MONOTONIC
// at spawn time in QUILLMAP_BENCH_T0_NS.

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace quillmap::bench {

inline std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

inline std::int64_t launch_ns() {
  const char* t0 = std::getenv("QUILLMAP_BENCH_T0_NS");
  return t0 ? std::strtoll(t0, nullptr, 10) : monotonic_ns();
}

inline constexpr int kRoundTrips = 300;

// `call` is a JS expression: a function (cmd) => Promise that performs one
// command round trip.
inline std::string probe_script(const std::string& call) {
  return "(async () => {\n"
         "  const call = " + call + ";\n"
         "  await call('ready');\n"
         "  for (let i = 0; i < 20; i++) await call('noop');\n"
         "  const n = " + std::to_string(kRoundTrips) + ";\n"
         "  const t = performance.now();\n"
         "  for (let i = 0; i < n; i++) await call('noop');\n"
         "  await call('done:' + ((performance.now() - t) / n));\n"
         "})();\n";
}

}  // namespace quillmap::bench
