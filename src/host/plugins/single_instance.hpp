#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/plugin.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace quillmap::host {

// Keeps one running instance per user session. The first launch owns the
// application identifier on the session bus and takes hand-overs there;
// a later launch hands its arguments and working directory to it and ends
// with exit code 0 while the application is built. A hand-over is accepted
// only from a process of the same user.
class SingleInstancePlugin : public Plugin {
 public:
  using Callback =
      std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

  explicit SingleInstancePlugin(Callback on_second_instance);
  ~SingleInstancePlugin() override;

  std::string_view name() const override { return "single-instance"; }
  void initialize(App& app) override;

  // The bus object and interface of the hand-over, derived from the
  // application identifier ("com.example.app" gives
  // "/com/example/app/SingleInstance" and "com.example.app.SingleInstance").
  static std::string object_path(const std::string& identifier);
  static std::string interface_name(const std::string& identifier);

 private:
  struct Handover;
  bool hand_over(GDBusConnection* bus, const std::string& identifier, const std::vector<std::string>& args);

  Callback on_second_instance_;
  App* app_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace quillmap::host
