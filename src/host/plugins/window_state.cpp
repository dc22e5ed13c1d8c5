#include "host/plugins/window_state.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "host/app.hpp"
#include "host/paths.hpp"
#include "host/plugins/plugin_support.hpp"
#include "host/window.hpp"
#include "runtime/runtime.hpp"

namespace quillmap::host {
namespace {

// True when the rectangle at (x, y) overlaps one of the monitors: a window
// placed on a monitor that is gone would be out of reach.
bool on_some_monitor(int x, int y, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkRectangle window{x, y, std::max(width, 1), std::max(height, 1)};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    if (gdk_rectangle_intersect(&window, &area, nullptr)) return true;
  }
  return false;
}

}  // namespace

nlohmann::ordered_json window_states_to_json(const WindowStates& states) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [label, s] : states) {
    nlohmann::ordered_json entry = {{"width", s.width}, {"height", s.height}};
    if (s.has_position) {
      entry["x"] = s.x;
      entry["y"] = s.y;
    }
    entry["maximized"] = s.maximized;
    entry["visible"] = s.visible;
    entry["decorated"] = s.decorated;
    entry["fullscreen"] = s.fullscreen;
    out[label] = std::move(entry);
  }
  return out;
}

WindowStates window_states_from_json(const nlohmann::json& json) {
  WindowStates out;
  if (!json.is_object()) return out;
  for (const auto& [label, entry] : json.items()) {
    if (!entry.is_object()) continue;
    WindowState s;
    auto integer = [&](const char* key) -> std::optional<int> {
      auto it = entry.find(key);
      if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
      return it->get<int>();
    };
    auto flag = [&](const char* key, bool& into) {
      auto it = entry.find(key);
      if (it != entry.end() && it->is_boolean()) into = it->get<bool>();
    };
    s.width = integer("width").value_or(0);
    s.height = integer("height").value_or(0);
    auto x = integer("x"), y = integer("y");
    // A position needs both coordinates.
    if (x && y) {
      s.x = *x;
      s.y = *y;
      s.has_position = true;
    }
    flag("maximized", s.maximized);
    flag("visible", s.visible);
    flag("decorated", s.decorated);
    flag("fullscreen", s.fullscreen);
    out[label] = s;
  }
  return out;
}

// Keeps the state of one live window up to date from its events.
struct WindowStatePlugin::Tracker {
  WindowStatePlugin* plugin;
  std::string label;
  WindowState& state() { return plugin->states_[label]; }
};

WindowStatePlugin::WindowStatePlugin(std::string filename) : filename_(std::move(filename)) {}

void WindowStatePlugin::initialize(App& app) {
  app_ = &app;
  std::string dir = user_config_dir(app.context().identifier);
  if (dir.empty()) return;
  path_ = dir + "/" + filename_;
  std::ifstream file(path_, std::ios::binary);
  if (!file) return;
  std::ostringstream text;
  text << file.rdbuf();
  // A damaged file is the same as none: the windows open as configured.
  states_ = window_states_from_json(nlohmann::json::parse(text.str(), nullptr, false));
}

void WindowStatePlugin::on_run_event(App& app, const RunEvent& event) {
  if (event.kind == RunEventKind::WindowCreated) {
    if (Window* window = app.window(event.label)) {
      restore(window->gtk_window(), event.label, kStateAll);
      track(window->gtk_window(), event.label);
    }
  } else if (event.kind == RunEventKind::WindowClosed || event.kind == RunEventKind::Exit) {
    save(app);
  }
}

void WindowStatePlugin::restore(GtkWindow* window, const std::string& label, unsigned flags) {
  auto found = states_.find(label);
  if (found == states_.end()) return;
  const WindowState s = found->second;
  if (flags & kStateDecorations) gtk_window_set_decorated(window, s.decorated);
  if ((flags & kStateSize) && s.width > 0 && s.height > 0) gtk_window_resize(window, s.width, s.height);
  if ((flags & kStatePosition) && s.has_position && on_some_monitor(s.x, s.y, s.width, s.height))
    gtk_window_move(window, s.x, s.y);
  if ((flags & kStateMaximized) && s.maximized) gtk_window_maximize(window);
  if (flags & kStateFullscreen) {
    if (s.fullscreen) {
      gtk_window_fullscreen(window);
    } else {
      gtk_window_unfullscreen(window);
    }
  }
  // A window is never hidden by a restore: a saved hidden state would leave
  // the application without a way back to it.
  if ((flags & kStateVisible) && s.visible) gtk_widget_show_all(GTK_WIDGET(window));
}

void WindowStatePlugin::track(GtkWindow* window, const std::string& label) {
  auto* tracker = new Tracker{this, label};
  WindowState& s = tracker->state();
  gtk_window_get_size(window, &s.width, &s.height);
  gtk_window_get_position(window, &s.x, &s.y);
  s.has_position = true;
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  s.decorated = gtk_window_get_decorated(window);

  g_signal_connect_data(
      window, "configure-event", G_CALLBACK(+[](GtkWindow* window, GdkEvent*, gpointer data) -> gboolean {
        WindowState& s = static_cast<Tracker*>(data)->state();
        s.decorated = gtk_window_get_decorated(window);
        if (!s.maximized && !s.fullscreen) {
          gtk_window_get_size(window, &s.width, &s.height);
          gtk_window_get_position(window, &s.x, &s.y);
          s.has_position = true;
        }
        return FALSE;
      }),
      tracker, [](gpointer data, GClosure*) { delete static_cast<Tracker*>(data); }, GConnectFlags(0));
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWindow*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     WindowState& s = static_cast<Tracker*>(data)->state();
                     s.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
                     s.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                     return FALSE;
                   }),
                   tracker);
  g_signal_connect(window, "show", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Tracker*>(data)->state().visible = true;
                   }),
                   tracker);
  // A window being destroyed is hidden first; only a hide that the window
  // outlives counts.
  g_signal_connect(window, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* tracker = static_cast<Tracker*>(data);
                     runtime::post_main([plugin = tracker->plugin, label = tracker->label] {
                       Window* alive = plugin->app_ ? plugin->app_->window(label) : nullptr;
                       if (alive && !gtk_widget_get_visible(GTK_WIDGET(alive->gtk_window())))
                         plugin->states_[label].visible = false;
                     });
                   }),
                   tracker);
}

void WindowStatePlugin::save(App& app) {
  if (path_.empty()) return;
  for (Window* window : app.windows()) {
    auto it = states_.find(window->label());
    if (it != states_.end()) it->second.decorated = gtk_window_get_decorated(window->gtk_window());
  }
  std::string dir = path_.substr(0, path_.rfind('/'));
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return;
  // Written beside and moved over, so that a crash never leaves half a file.
  std::string temp = path_ + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << window_states_to_json(states_).dump();
    if (!out) return;
  }
  g_rename(temp.c_str(), path_.c_str());
}

bool WindowStatePlugin::handle_command(App& app, std::string_view command, Invoke& call) {
  const std::string name(command);
  if (name != "filename" && name != "save_window_state" && name != "restore_state") return false;
  answer_now(call, name, [&](const CommandArgs& args) -> nlohmann::json {
    if (name == "filename") return filename_;
    if (name == "save_window_state") {
      // The file always holds every kind of state; the flags are read for
      // their errors only.
      args.number("flags");
      save(app);
    } else {
      std::string label = args.text("label");
      double flags = args.number("flags");
      Window* window = app.window(label);
      if (!window) throw std::runtime_error("window not found: " + label);
      restore(window->gtk_window(), label, static_cast<unsigned>(flags) & kStateAll);
    }
    return nullptr;
  });
  return true;
}

}  // namespace quillmap::host
