#include "host/web_context.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <boost/asio/post.hpp>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/callback_guard.hpp"
#include "host/command_channel.hpp"
#include "host/languages.hpp"
#include "host/paths.hpp"
#include "host/window.hpp"
#include "runtime/runtime.hpp"

namespace quillmap::host {
namespace {

void finish_asset_request(WebKitURISchemeRequest* request, std::shared_ptr<const AssetResponse> kept) {
  const AssetResponse& response = *kept;
  // The stream reads the body in place; the response lives as long as it.
  using Keep = std::shared_ptr<const AssetResponse>;
  GBytes* bytes = g_bytes_new_with_free_func(response.body.data(), response.body.size(),
                                             [](gpointer p) { delete static_cast<Keep*>(p); }, new Keep(kept));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers a request of the asset scheme: the response is made on the
// blocking pool (a file may need decompressing first) and handed to the
// web view back on the main thread.
void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  g_object_ref(request);
  boost::asio::post(runtime::Runtime::instance().blocking_pool(), [app, request, uri = std::string(uri ? uri : "")] {
    auto response = std::make_shared<AssetResponse>();
    try {
      if (app->context().serve_asset) {
        *response = app->context().serve_asset(uri);
      } else {
        response->status = 404;
        response->content_type = "text/plain";
        response->body = "asset not found";
      }
    } catch (const std::exception& error) {
      *response = AssetResponse{500, "text/plain", {}, std::string("asset not served: ") + error.what()};
    }
    runtime::post_main([request, response] {
      finish_asset_request(request, response);
      g_object_unref(request);
    });
  });
}

WebKitWebView* automation_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<App*>(data);
  const auto& windows = app->context().windows;
  Window* driven = windows.empty() ? nullptr : app->window(windows.front().label);
  return driven ? driven->web_view() : nullptr;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<App*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context().product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_web_view), app);
}

gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* app = static_cast<App*>(data);
  Window* window = nullptr;
  for (Window* w : app->windows()) {
    if (w->web_view() == view) window = w;
  }
  if (!window) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // A navigation whose check failed is refused.
  const bool allowed = contain("navigation check", false, [&] { return app->allow_navigation(*window, uri ? uri : ""); });
  if (!allowed) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// New windows of the page are never created by the web view itself.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A page whose web process crashed (or was stopped for its memory) is
// loaded again, so the window does not stay blank; the page restores what
// it stored. A page that ends again within `kReloadQuietUs` of the last
// reload is left as it is, so a page that cannot run does not loop.
constexpr gint64 kReloadQuietUs = 10 * G_USEC_PER_SEC;
constexpr char kLastReloadKey[] = "quillmap-last-crash-reload";

void reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
  const gint64 now = g_get_monotonic_time();
  const auto* last = static_cast<const gint64*>(g_object_get_data(G_OBJECT(view), kLastReloadKey));
  if (last && now - *last < kReloadQuietUs) {
    g_warning("the page's web process %s again within %d s of its reload; not reloading", why,
              static_cast<int>(kReloadQuietUs / G_USEC_PER_SEC));
    return;
  }
  g_warning("the page's web process %s; reloading the page", why);
  g_object_set_data_full(G_OBJECT(view), kLastReloadKey, new gint64(now),
                         [](gpointer p) { delete static_cast<gint64*>(p); });
  webkit_web_view_reload(view);
}

}  // namespace

WebKitWebContext* create_web_context(App& app, bool automation) {
  const std::string data_dir = user_data_dir(app.context().identifier) + "/webkit";
  const std::string cache_dir = user_cache_dir(app.context().identifier) + "/webkit";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string& scheme = app.context().page.scheme;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // The page's navigator.languages names the user's languages.
  const std::vector<std::string> languages = preferred_languages();
  if (!languages.empty()) {
    std::vector<const char*> list;
    for (const std::string& tag : languages) list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
  }

  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), &app);
  }
  return context;
}

WebKitWebView* create_web_view(App& app, WebKitWebContext* context, bool automation) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  attach_command_channel(app, view, content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &app);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), &app);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(reload_after_crash), nullptr);
  return view;
}

}  // namespace quillmap::host
