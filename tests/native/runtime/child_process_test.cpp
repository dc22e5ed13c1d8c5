#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/child_process.hpp"
#include "shell/shell_fixture.hpp"
#include "support/run_async.hpp"

namespace quillmap::runtime {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using testing::run_async;

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

// The pids whose process group is `group`, from /proc.
std::vector<pid_t> group_members(pid_t group) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    pid_t parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != "Z") out.push_back(std::stoi(name));
  }
  return out;
}

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

TEST(ChildProcess, PipesBothWaysInTheChosenFolder) {
  quillmap::testing::TempDir folder;
  auto child = ChildProcess::spawn({"sh", {"-c", "read line; echo \"$line|$(pwd)|$EXTRA\"; echo oops >&2"},
                                    {{"EXTRA", "x y"}}, folder.path.string()});
  auto output = run_async([](UniqueFd in, UniqueFd out) -> asio::awaitable<std::string> {
    auto ex = co_await asio::this_coro::executor;
    asio::posix::stream_descriptor input(ex, in.release()), output(ex, out.release());
    co_await asio::async_write(input, asio::buffer(std::string("hello\n")), asio::use_awaitable);
    input.close();
    std::string text;
    char chunk[256];
    while (true) {
      auto [ec, got] = co_await output.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      text.append(chunk, got);
    }
    co_return text;
  }(child.take_stdin(), child.take_stdout()));
  // Standard error went to the null device, not into the output.
  EXPECT_EQ(output, "hello|" + fs::canonical(folder.path).string() + "|x y\n");
  run_async(child.terminate_and_wait());
}

TEST(ChildProcess, StartFailuresCarryTheSystemText) {
  quillmap::testing::TempDir folder;
  struct Case {
    SpawnOptions options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"quillmap-no-such-program", {}, {}, std::nullopt}, "No such file or directory (os error 2)"},
      {{"sh", {}, {}, (folder.path / "missing").string()}, "No such file or directory (os error 2)"},
      {{(folder.path / "plain.txt").string(), {}, {}, std::nullopt}, "Permission denied (os error 13)"},
  };
  folder.file("plain.txt", "not a program");
  for (const auto& c : cases) {
    try {
      ChildProcess::spawn(c.options);
      ADD_FAILURE() << c.options.program << " started";
    } catch (const SpawnError& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.options.program;
    }
  }
  EXPECT_EQ(live_child_count(), 0u);
}

TEST(ChildProcess, PathSearchSkipsTheCurrentFolderAndNonPrograms) {
  quillmap::testing::TempDir folder;
  fs::create_directories(folder.path / "bin");
  std::string program = folder.file("bin/tool", "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  folder.file("bin/data", "x");
  std::string bin = (folder.path / "bin").string();
  EXPECT_EQ(find_program_on_path("tool", "/nonexistent:" + bin), program);
  EXPECT_EQ(find_program_on_path("data", bin), std::nullopt);
  EXPECT_EQ(find_program_on_path("bin/tool", folder.path.string()), std::nullopt);
  // Relative and empty entries would mean the current folder.
  auto old = fs::current_path();
  fs::current_path(bin);
  EXPECT_EQ(find_program_on_path("tool", ":.:bin"), std::nullopt);
  fs::current_path(old);
}

TEST(ChildProcess, EndingKillsTheWholeGroupAndReapsTheChild) {
  // The child leaves a helper behind in its group.
  auto child = ChildProcess::spawn({"sh", {"-c", "sleep 300 & sleep 300"}, {}, std::nullopt});
  const pid_t pid = child.pid();
  EXPECT_EQ(::getpgid(pid), pid);  // a group of its own
  ASSERT_TRUE(eventually([&] { return group_members(pid).size() >= 2; }));
  run_async(child.terminate_and_wait());
  // The leader is reaped on return; the helper it left behind takes its
  // signal on its own time and is reaped by whoever adopted it.
  EXPECT_TRUE(eventually([&] { return group_members(pid).empty(); }));
  EXPECT_FALSE(process_exists(pid));  // reaped, not a zombie
  EXPECT_EQ(live_child_count(), 0u);

  // Releasing the handle does the same.
  pid_t released;
  {
    auto other = ChildProcess::spawn({"sh", {"-c", "sleep 300 & sleep 300"}, {}, std::nullopt});
    released = other.pid();
    ASSERT_TRUE(eventually([&] { return group_members(released).size() >= 2; }));
  }
  EXPECT_TRUE(eventually([&] { return group_members(released).empty() && !process_exists(released); }));

  // And so does the application's exit for every child still alive.
  auto a = ChildProcess::spawn({"sleep", {"300"}, {}, std::nullopt});
  auto b = ChildProcess::spawn({"sleep", {"300"}, {}, std::nullopt});
  kill_all_children();
  EXPECT_FALSE(process_exists(a.pid()));
  EXPECT_FALSE(process_exists(b.pid()));
  EXPECT_EQ(live_child_count(), 0u);
}

}  // namespace
}  // namespace quillmap::runtime
