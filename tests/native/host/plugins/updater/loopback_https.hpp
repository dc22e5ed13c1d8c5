#pragma once

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillmap::testing {

#if defined(__SANITIZE_ADDRESS__)
// GCC 12's leak checker crashes ("Tracer caught signal 11") while it scans
// the thread-local storage of the TLS module that GIO loads at run time. A
// test process that used it ends just before that check, with the tests'
// verdict; the address checks themselves still run.
inline void end_before_leak_check() {
  static const bool registered = [] {
    std::atexit([] { std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1); });
    return true;
  }();
  (void)registered;
}
#else
inline void end_before_leak_check() {}
#endif

// An https server on 127.0.0.1 with a certificate made for it, serving
// fixed answers on its own thread. `ca_file()` is the certificate, which
// is its own authority.
class LoopbackHttps {
 public:
  struct Answer {
    unsigned status = 200;
    std::string body;
    std::string location;  // for redirects
  };

  LoopbackHttps() {
    end_before_leak_check();
    char pattern[] = "/tmp/quillmap-https-XXXXXX";
    dir_ = mkdtemp(pattern);
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                                dir_ + "/key.pem -out " + dir_ + "/cert.pem 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    std::promise<unsigned> port;
    auto ready = port.get_future();
    thread_ = std::thread([this, &port] { serve(port); });
    port_ = ready.get();
  }

  ~LoopbackHttps() {
    g_main_loop_quit(loop_);
    thread_.join();
    std::filesystem::remove_all(dir_);
  }

  // Answers GET `path` with `status` and `body`, or with a redirect to
  // `location` when one is given.
  void answer(const std::string& path, unsigned status, std::string body, std::string location = "") {
    std::lock_guard lock(mutex_);
    answers_[path] = {status, std::move(body), std::move(location)};
  }

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::string ca_file() const { return dir_ + "/cert.pem"; }

 private:
  void serve(std::promise<unsigned>& port) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, false);
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_files((dir_ + "/cert.pem").c_str(), (dir_ + "/key.pem").c_str(), &error);
    SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
    soup_server_add_handler(
        server, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
          static_cast<LoopbackHttps*>(self)->respond(message, path);
        },
        this, nullptr);
    soup_server_listen_local(server, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY), &error);
    GSList* uris = soup_server_get_uris(server);
    port.set_value(uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    g_main_loop_run(loop_);
    soup_server_disconnect(server);
    g_object_unref(server);
    if (certificate) g_object_unref(certificate);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void respond(SoupServerMessage* message, const char* path) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(path);
    if (it == answers_.end()) return soup_server_message_set_status(message, 404, nullptr);
    if (!it->second.location.empty())
      return soup_server_message_set_redirect(message, it->second.status, it->second.location.c_str());
    soup_server_message_set_status(message, it->second.status, nullptr);
    if (it->second.status != 204)
      soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                       it->second.body.data(), it->second.body.size());
  }

  std::string dir_;
  unsigned port_ = 0;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
};

}  // namespace quillmap::testing
