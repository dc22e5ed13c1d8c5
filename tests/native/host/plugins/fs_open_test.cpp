#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "host/plugins/fs_open.hpp"

namespace quillmap {
namespace {

namespace fs = std::filesystem;
using host::fs_open::Fd;

// Both ways of opening, the kernel's and the walk used without it, refuse
// a link anywhere along the path.
TEST(FsOpen, NeverFollowsALink) {
  char pattern[] = "/tmp/quillmap-open-XXXXXX";
  const std::string root = mkdtemp(pattern);
  fs::create_directories(root + "/real/sub");
  std::ofstream(root + "/real/file") << "x";
  fs::create_symlink(root + "/real", root + "/link");
  fs::create_symlink("file", root + "/real/file-link");
  const std::tuple<std::string, int, int> cases[] = {
      {root + "/real/file", O_RDONLY, 0},
      {root + "/real/sub", O_PATH | O_DIRECTORY, 0},
      {"/", O_PATH, 0},
      {root + "/link/file", O_RDONLY, ELOOP},
      {root + "/link/sub", O_PATH, ELOOP},
      {root + "/real/file-link", O_RDONLY, ELOOP},
      {root + "/real/file-link", O_PATH, ELOOP},
      {root + "/link", O_PATH | O_DIRECTORY, ELOOP},
      {root + "/real/file/x", O_RDONLY, ENOTDIR},
      {root + "/real/missing", O_RDONLY, ENOENT},
      {root + "/real/../real/file", O_RDONLY, EINVAL},
      {root + "/real/./file", O_RDONLY, EINVAL},
      {root + "//real/file", O_RDONLY, EINVAL},
      {"real/file", O_RDONLY, EINVAL},
  };
  for (auto open : {&host::fs_open::open_no_links, &host::fs_open::open_walking}) {
    for (const auto& [path, flags, error] : cases) {
      errno = 0;
      Fd fd = open(path, flags, 0);
      EXPECT_EQ(fd ? 0 : errno, error) << path;
    }
  }
  auto parent = host::fs_open::open_parent(root + "/link/file");
  EXPECT_FALSE(parent.folder);
  parent = host::fs_open::open_parent(root + "/real/file-link");
  EXPECT_TRUE(parent.folder);
  EXPECT_EQ(parent.name, "file-link");
  fs::remove_all(root);
}

}  // namespace
}  // namespace quillmap
