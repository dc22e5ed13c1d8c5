#include "shell/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "agent/manager.hpp"
#include "config/app_context.hpp"
#include "host/fatal.hpp"
#include "mcp/bridge_state.hpp"
#include "shell/agent_host.hpp"
#include "mcp/bridge.hpp"
#include "shell/dispatcher.hpp"
#include "shell/opened_files.hpp"
#include "shell/plugins.hpp"
#include "shell/setup.hpp"

namespace quillmap::shell {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB
// stack, and waits for it.
host::Context build_context_on_thread() {
  struct Job {
    std::optional<host::Context> context;
    bool panicked = false;
  } job;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        pthread_setname_np(pthread_self(), "app-context");
        try {
          job->context = config::build_app_context();
        } catch (...) {
          job->panicked = true;
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    host::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) {
    host::fatal("creating the generated application context panicked");
  }
  return std::move(*job.context);
}

}  // namespace

int run(int argc, char** argv) {
  host::Builder builder(argc, argv);
  builder.manage(std::make_shared<OpenedFiles>());
  builder.manage(std::make_shared<mcp::McpServerState>());
  builder.manage(std::make_shared<agent::AgentManagerState>());
  for (auto& plugin : program_plugins()) builder.plugin(std::move(plugin));
  builder.invoke_handler(app_invoke_handler);
  builder.setup(setup_app);

  host::Context context = build_context_on_thread();

  std::unique_ptr<host::App> app;
  try {
    app = builder.build(std::move(context));
  } catch (const std::exception& error) {
    host::fatal(std::string("error while building the application: ") + error.what());
  }
  open_agent_events(*app);
  return app->run(handle_run_event);
}

void handle_run_event(host::App& app, const host::RunEvent& event) {
  if (event.kind != host::RunEventKind::Exit) return;
  auto& state = app.state<mcp::McpServerState>();
  std::optional<mcp::McpServerHandle> handle;
  {
    auto guard = state.mutex.lock_blocking();
    handle = std::exchange(state.handle, std::nullopt);
  }
  if (handle) mcp::stop_mcp_bridge(*handle);
  close_agent_runs(app);
}

}  // namespace quillmap::shell
