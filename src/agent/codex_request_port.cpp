#include "agent/codex_request_port.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>

namespace quillmap::agent {
namespace {

// How often the reply slot is looked at while waiting.
constexpr std::chrono::milliseconds kReplyPoll{5};

// Built outside the coroutines: lambdas there must not capture their
// parameters.
CodexRequestPort::LineBuilder request_line_builder(std::string method, nlohmann::json params) {
  return [method = std::move(method), params = std::move(params)](std::int64_t id) {
    nlohmann::json request = nlohmann::json::object();
    request["id"] = id;
    request["method"] = method;
    request["params"] = params;
    return protocol_line(request);
  };
}

}  // namespace

boost::asio::awaitable<Outcome<nlohmann::json>> await_codex_reply(PendingReplyReceiver reply,
                                                                  std::string_view method,
                                                                  std::chrono::steady_clock::duration timeout) {
  using Result = Outcome<nlohmann::json>;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (true) {
    if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      // A slot dropped without a value holds a broken promise.
      std::optional<nlohmann::json> value;
      try {
        value = reply.get();
      } catch (const std::future_error&) {
      }
      if (!value) co_return Result::failure(std::string(method) + " channel closed");
      co_return std::move(*value);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) co_return Result::failure(std::string(method) + " timed out");
    timer.expires_after(std::min<std::chrono::steady_clock::duration>(kReplyPoll, deadline - now));
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

boost::asio::awaitable<Outcome<nlohmann::json>> codex_request(CodexRequestPort& port, std::string method,
                                                              nlohmann::json params,
                                                              std::chrono::steady_clock::duration timeout) {
  Outcome<PendingReplyReceiver> sent = co_await port.send_request(request_line_builder(method, std::move(params)));
  if (!sent.ok()) co_return Outcome<nlohmann::json>::failure(sent.error());
  Outcome<nlohmann::json> reply = co_await await_codex_reply(std::move(sent.value()), method, timeout);
  co_return reply;
}

}  // namespace quillmap::agent
