#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quillmap::host {

class App;

// Creates the one web context of the process: its data and cache folders
// under the application's identifier, the asset scheme, the user's preferred
// languages, and (under the
// automation flag) the hooks that let WebKitWebDriver take the main view.
WebKitWebContext* create_web_context(App& app, bool automation);

// Creates a web view for a window: the command channel, the plugins' page
// scripts and the navigation checks are attached to it. A page whose web
// process crashes is loaded again (not twice within 10 s).
WebKitWebView* create_web_view(App& app, WebKitWebContext* context, bool automation);

}  // namespace quillmap::host
