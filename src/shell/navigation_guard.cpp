#include "shell/navigation_guard.hpp"

#include <gtk/gtk.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <memory>

#include "config/page_names.hpp"
#include "host/context.hpp"
#include "host/plugins/default_handler.hpp"
#include "runtime/runtime.hpp"
#include "shell/native_texts.hpp"

namespace quillmap::shell {
namespace {

namespace asio = boost::asio;

// Set while a link question is open. A page could otherwise bury the user
// in dialogs; outside navigations that come meanwhile are cancelled
// without asking.
std::atomic<bool> question_open{false};

struct LinkQuestion {
  std::string title;
  std::string message;
  std::string confirm;
  std::string cancel;
};

// Shows the question in a message dialog without a parent window, so the
// main window stays usable, and completes with true for the first button.
// The caller's coroutine waits without holding a worker thread.
asio::awaitable<bool> ask(LinkQuestion question) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [](auto handler, LinkQuestion question) {
        using Handler = decltype(handler);
        using Slot = std::shared_ptr<Handler>;
        auto pending = std::make_shared<Handler>(std::move(handler));
        runtime::post_main([pending, question = std::move(question)] {
          GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_NONE,
                                                     "%s", question.message.c_str());
          gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
          gtk_dialog_add_button(GTK_DIALOG(dialog), question.confirm.c_str(), GTK_RESPONSE_ACCEPT);
          gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel.c_str(), GTK_RESPONSE_CANCEL);
          g_signal_connect_data(
              dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
                Slot slot = *static_cast<Slot*>(data);
                bool confirmed = response == GTK_RESPONSE_ACCEPT;
                gtk_widget_destroy(GTK_WIDGET(dialog));
                // The waiting coroutine resumes on its own executor, never
                // on the main thread.
                auto executor = asio::get_associated_executor(*slot);
                asio::post(executor, [slot, confirmed] { std::move(*slot)(confirmed); });
              }),
              new Slot(pending), [](gpointer data, GClosure*) { delete static_cast<Slot*>(data); },
              GConnectFlags(0));
          gtk_widget_show_all(dialog);
        });
      },
      asio::use_awaitable, std::move(question));
}

}  // namespace

bool is_own_content(std::string_view url) {
  std::string text(url);
  const char* scheme = g_uri_peek_scheme(text.c_str());
  if (!scheme) return false;
  std::string_view s(scheme);
  if (s == "blob" || s == "data") return true;
  if (s == "about") return text == "about:blank" || text == "about:srcdoc";
  if (s != config::kAssetScheme) return false;
  // Our own origin exactly: host, no port, no user information.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* host_name = g_uri_get_host(uri);
  bool own = host_name && std::string_view(host_name) == "localhost" && g_uri_get_port(uri) == -1 &&
             !g_uri_get_userinfo(uri);
  g_uri_unref(uri);
  return own;
}

bool navigation_guard(host::App& app, const std::string& url) {
  if (is_own_content(url)) return true;
  runtime::spawn(external_link_guard(app, url));
  return false;
}

asio::awaitable<void> external_link_guard(host::App&, std::string url) {
  if (question_open.exchange(true)) co_return;
  struct Release {
    ~Release() { question_open = false; }
  } release;
  LinkQuestion question{translate_text("dialog_external_link_title"),
                        translate_text("dialog_trust_link", {{"url", url}}),
                        translate_text("dialog_open_in_browser"), translate_text("dialog_cancel")};
  bool confirmed = co_await ask(std::move(question));
  // Anything but a web, mail or telephone address stays unopened, even
  // when the user agreed: the system's handlers for other kinds may run
  // programs or open local files.
  if (!confirmed || !host::is_browser_address(url)) co_return;
  runtime::post_main([url] { host::launch_default_handler(url); });
}

bool NavigationGuardPlugin::on_navigation(host::App& app, host::Window&, const std::string& url) {
  return navigation_guard(app, url);
}

}  // namespace quillmap::shell
