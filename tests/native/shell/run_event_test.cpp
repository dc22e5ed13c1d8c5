#include <gtest/gtest.h>

#include <memory>

#include "mcp/bridge.hpp"
#include "shell/run.hpp"

namespace quillmap {
namespace {

class RunEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char arg0[] = "quillmap";
    char* argv[] = {arg0, nullptr};
    host::Builder builder(1, argv);
    state_ = std::make_shared<mcp::McpServerState>();
    builder.manage(state_);
    app_ = builder.build(host::Context{});
  }

  // A running bridge whose stop steps are counted.
  void start_bridge() {
    mcp::McpServerHandle handle;
    handle.shutdown_tx = mcp::ShutdownSignal([this] { ++signals_; });
    handle.token = "token";
    state_->handle = std::move(handle);
  }

  std::shared_ptr<mcp::McpServerState> state_;
  std::unique_ptr<host::App> app_;
  int signals_ = 0;
};

TEST_F(RunEventTest, OnlyTheExitEventStopsTheBridge) {
  start_bridge();
  for (auto kind : {host::RunEventKind::Ready, host::RunEventKind::WindowCreated, host::RunEventKind::MenuEvent,
                    host::RunEventKind::ExitRequested, host::RunEventKind::WindowClosed}) {
    shell::handle_run_event(*app_, {kind, "main"});
  }
  EXPECT_TRUE(state_->handle.has_value());
  EXPECT_EQ(signals_, 0);

  shell::handle_run_event(*app_, {host::RunEventKind::Exit, {}});
  EXPECT_FALSE(state_->handle.has_value());
  EXPECT_EQ(signals_, 1);
  // The lock was released before stopping.
  EXPECT_TRUE(state_->mutex.try_lock());
}

TEST_F(RunEventTest, ExitWithoutABridgeDoesNothing) {
  shell::handle_run_event(*app_, {host::RunEventKind::Exit, {}});
  EXPECT_FALSE(state_->handle.has_value());
  EXPECT_TRUE(state_->mutex.try_lock());
}

}  // namespace
}  // namespace quillmap
