#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmap::host {

// Settings of one window the host creates when its event loop is ready.
struct WindowConfig {
  std::string label;
  std::string title;
  std::string url = "index.html";
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height, max_width, max_height;
  std::optional<int> x, y;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool maximized = false;
  bool fullscreen = false;
  bool focus = true;
};

// A response of the asset scheme.
struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A plugin command call as the grant check sees it.
struct CommandCall {
  std::string_view key;           // "plugin:fs|read_text_file"
  std::string_view window_label;  // the calling window
  bool local;                     // the caller is a page of the asset origin
};

// The names under which the host meets the page. Each application picks its
// own, so that the host serves any of them unchanged.
struct PageNames {
  // The asset scheme: pages come from "{scheme}://localhost/".
  std::string scheme;
  // The script-message handler of the command channel, and the key that tags
  // the channel's window messages ({[channel]: "invoke" | "reply" | "event"})
  // and names the drag-region attribute ("data-{channel}-drag-region").
  std::string channel;
  // The script world of the host's own page scripts.
  std::string world;
  // The global function of that world through which events reach the page.
  std::string emit_function;

  // "{scheme}://localhost": the origin of the application's own pages.
  std::string origin() const { return scheme + "://localhost"; }
};

// What the host learns from the application: identity, the names it meets
// the page under, windows, the asset origin's content and the grants. Built
// once, before any window exists; read-only afterwards.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  PageNames page;
  // The first is the one WebKitWebDriver drives.
  std::vector<WindowConfig> windows;

  // 32 x 32 RGBA rows, top to bottom; empty for none.
  std::vector<std::uint8_t> default_icon_rgba;

  // Answers one request of the asset scheme, given the full request URI.
  // Called on a worker thread, possibly for several requests at once.
  std::function<AssetResponse(std::string_view uri)> serve_asset;

  // Decides whether a plugin command may run; returns the refusal text when
  // it may not. Absent: every plugin command is allowed.
  std::function<std::optional<std::string>(const CommandCall&)> authorize;
};

}  // namespace quillmap::host
