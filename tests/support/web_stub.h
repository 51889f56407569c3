#pragma once
// A web server of the tests' own on 127.0.0.1: it answers each request as the test says
// (late, with junk, or not at all) and keeps what it was asked.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct StubReply {
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  std::chrono::milliseconds delay{0};
};

struct StubRequest {
  std::string target;  // the path and query, as sent
  std::string userAgent;
  std::chrono::steady_clock::time_point when;
};

class WebStub {
 public:
  explicit WebStub(std::function<StubReply(const std::string& target)> answer);
  WebStub(const WebStub&) = delete;
  WebStub& operator=(const WebStub&) = delete;
  ~WebStub();

  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<StubRequest> requests() const;
  // Closes the port: what is asked from then on is refused.
  void Stop();

 private:
  void Serve(std::stop_token stop);
  std::function<StubReply(const std::string&)> answer_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<StubRequest> requests_;
  std::jthread thread_;
};

}  // namespace testing_support
