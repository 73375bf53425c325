// A small HTTP/1.1 server on 127.0.0.1 for the download tests: one request per connection,
// answers chosen per request by the test, with the faults real servers show (error pages, bodies
// cut short, no Content-Length, slow bodies).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmaro::engine::testing {

struct HttpReply {
  int status = 200;
  std::string body;
  bool content_length = true;       // else the body ends when the connection closes
  std::optional<size_t> send_only;  // send just this many body bytes (a transfer cut short)
  int chunks = 1;                   // the body goes out in this many pieces…
  int chunk_delay_ms = 0;           // …with this pause before each
  std::string location;             // a Location header (for redirects)
};

struct HttpRequest {
  std::string method, path;
};

class LoopbackServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    accept_thread_.join();
    std::lock_guard lock(mu_);
    for (auto& t : workers_) t.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<HttpRequest> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  int count(const std::string& method, const std::string& path_suffix) {
    int n = 0;
    for (auto& r : requests())
      if (r.method == method && r.path.ends_with(path_suffix)) ++n;
    return n;
  }

 private:
  void accept_loop() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }

  static void send_all(int c, const char* p, size_t n) {
    while (n > 0) {
      ssize_t w = ::send(c, p, n, MSG_NOSIGNAL);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }

  void serve(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) {
        ::close(c);
        return;
      }
      head.append(buf, static_cast<size_t>(n));
    }
    HttpRequest req;
    size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    req.method = head.substr(0, sp1);
    req.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    HttpReply r = handler_(req);
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n";
    if (r.content_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (!r.location.empty()) out += "Location: " + r.location + "\r\n";
    out += "\r\n";
    send_all(c, out.data(), out.size());
    if (req.method != "HEAD") {
      size_t total = r.send_only ? std::min(*r.send_only, r.body.size()) : r.body.size();
      size_t piece = (total + r.chunks - 1) / std::max(1, r.chunks);
      for (size_t at = 0; at < total; at += piece) {
        if (r.chunk_delay_ms)
          std::this_thread::sleep_for(std::chrono::milliseconds(r.chunk_delay_ms));
        send_all(c, r.body.data() + at, std::min(piece, total - at));
      }
    }
    ::shutdown(c, SHUT_WR);
    // Let the client read everything before the connection goes.
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
    ::close(c);
  }

  Handler handler_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<HttpRequest> requests_;
};

}  // namespace velmaro::engine::testing
