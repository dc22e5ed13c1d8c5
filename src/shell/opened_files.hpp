#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace quillmap::shell {

// The Raviviz files named on the first launch's command line, in order,
// until the page takes them.
struct OpenedFiles {
  std::mutex mutex;
  std::vector<std::string> paths;
};

}  // namespace quillmap::shell
