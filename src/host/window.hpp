#pragma once

#include <string>
#include <string_view>

#include "host/context.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace quillmap::host {

class App;

// A top-level window with one web view showing a page of the asset origin.
class Window {
 public:
  Window(App& app, const WindowConfig& config);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

  // Delivers an event to the page's listeners.
  void emit(std::string_view name, const std::string& payload_json);

  void show();
  void close();    // asks to close, as the window manager's close button does
  void destroy();  // closes without asking

 private:
  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace quillmap::host
