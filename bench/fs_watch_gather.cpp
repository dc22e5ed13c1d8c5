// How long the main thread spends gathering the changes of one watch when
// many files appear at once (an archive unpacked into a watched folder):
// each file reports a creation and a change, and repeats are merged.
// Prints one JSON line: {"files": …, "gather_ms": …}.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/plugins/fs_watch.hpp"

int main(int argc, char** argv) {
  using nlohmann::json;
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  char pattern[] = "/tmp/quillmap-bench-watch-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  quillmap::host::FolderWatches watches([](const std::string&, std::uint32_t, const json&) {});
  const std::uint32_t id = watches.watch("main", {dir}, 500);
  const json created = {{"create", {{"kind", "file"}}}};
  const json changed = {{"modify", {{"kind", "data"}, {"mode", "any"}}}};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) {
    const json paths = json::array({dir + "/diagram-" + std::to_string(i) + ".mmd"});
    for (const json& type : {created, changed, changed}) {
      watches.record(id, {{"type", type}, {"paths", paths}, {"attrs", json::object()}});
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("{\"files\": %d, \"gather_ms\": %.1f}\n", files, ms);
  watches.unwatch(id);
  rmdir(dir.c_str());
  return 0;
}
