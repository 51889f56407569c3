/*
 * Serves HTTP on a loopback port the system picks, one connection at a time on a background
 * thread. Each request is read up to its blank line, and its target and User-Agent are kept under
 * the mutex. The answer callback's reply is then sent after its delay, and the connection is
 * closed. Stop, also run by the destructor, joins the thread before closing the listening socket,
 * so Serve never polls a closed descriptor.
 */
#include "tests/support/web_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testing_support {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

WebStub::WebStub(std::function<StubReply(const std::string&)> answer) : answer_(std::move(answer)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0 so bind takes any free one; getsockname then reads back which.
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the stub server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ is open and port_ is known.
  thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
}

WebStub::~WebStub() { Stop(); }

void WebStub::Stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

std::vector<StubRequest> WebStub::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void WebStub::Serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd wait{listener_, POLLIN, 0};
    // Waits at most 20 ms at a time so a stop request is noticed between connections.
    if (poll(&wait, 1, 20) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    // Reading ends at the blank line after the headers, at 64 KiB, after 2 s with nothing
    // arriving, or when the client closes.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd in{client, POLLIN, 0};
      if (poll(&in, 1, 2000) <= 0) break;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    StubRequest asked;
    asked.when = std::chrono::steady_clock::now();
    const std::size_t space = request.find(' ');
    asked.target = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    // Searched in a lowered copy, which keeps every offset, so the header name matches in any
    // case; 14 is the length of the searched text.
    const std::size_t agent = Lower(request).find("\r\nuser-agent: ");
    if (agent != std::string::npos) {
      const std::size_t from = agent + 14;
      asked.userAgent = request.substr(from, request.find("\r\n", from) - from);
    }
    {
      // Kept before the reply is made, so requests() shows a request even while its delay runs.
      std::lock_guard lock(mutex_);
      requests_.push_back(asked);
    }
    const StubReply reply = answer_(asked.target);
    const auto until = std::chrono::steady_clock::now() + reply.delay;
    // Sleeps in 10 ms slices so Stop need not wait out a long delay.
    while (std::chrono::steady_clock::now() < until && !stop.stop_requested())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const std::string& h : reply.headers) out += h + "\r\n";
    out += "\r\n" + reply.body;
    for (std::size_t sent = 0; sent < out.size() && !stop.stop_requested();) {
      // MSG_NOSIGNAL keeps a client that has gone away from raising SIGPIPE; a partial send
      // continues from where it stopped.
      const ssize_t n = send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    close(client);
  }
}

}  // namespace testing_support
