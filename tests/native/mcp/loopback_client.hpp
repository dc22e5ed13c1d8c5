#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillmap::testing {

// One HTTP exchange as raw bytes, so tests can send what no client library
// would (repeated headers, odd spacing, chunked bodies).
struct RawResponse {
  int status = 0;  // 0: no answer
  std::string head;
  std::string body;
};

inline int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

inline bool port_answers(std::uint16_t port) {
  int fd = connect_to(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Sends `request` and reads until the server closes the connection.
inline RawResponse http_exchange(std::uint16_t port, const std::string& request) {
  RawResponse response;
  int fd = connect_to(port);
  if (fd < 0) return response;
  std::size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t end = text.find("\r\n\r\n");
  if (text.size() < 12 || end == std::string::npos) return response;
  response.status = std::stoi(text.substr(9, 3));
  response.head = text.substr(0, end);
  response.body = text.substr(end + 4);
  return response;
}

// Holds the machine-wide lock of the fixed ports 37078/37079, so test runs
// of different work trees never bind them at once.
class FixedPortsLock {
 public:
  FixedPortsLock() : fd_(::open("/tmp/quillmap-fixed-ports.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock the fixed ports");
  }
  ~FixedPortsLock() { ::close(fd_); }
  FixedPortsLock(const FixedPortsLock&) = delete;
  FixedPortsLock& operator=(const FixedPortsLock&) = delete;

 private:
  int fd_;
};

}  // namespace quillmap::testing
