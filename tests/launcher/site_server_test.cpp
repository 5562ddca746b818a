// The server over real loopback sockets: what every answer carries, what happens to a
// request body, who else may bind the port, and the fatal line when the port is taken.
#include "site_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform.h"

namespace plotnix {
namespace {

// The body starts as the answer tests expect of HTML, and "<p>page</p>" is what the first test
// looks for in the raw answer.
constexpr unsigned char kIndex[] = "<!DOCTYPE html><p>page</p>";
constexpr SiteFile kTree[] = {{"index.html", kIndex, sizeof kIndex - 1}};
constexpr Site kSite{kTree, "default-src 'none'"};

// The port is only probed, not held, so something else can take it before the server binds; the
// fatal test below does exactly that.
int freePort() {
  const auto probed = probeFreeLoopbackPort();
  EXPECT_EQ(probed.error, "");
  return probed.port;
}

// Both the address and the port go into network byte order, as bind and connect need.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A socket bound to the port with every sharing option a program could ask for.
int bindSharing(int port, bool shareAddress) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  // Both options are set before bind, since they affect only a bind that follows; without them
  // this is the plain listener the fatal test uses.
  if (shareAddress) {
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  }
  auto address = loopback(port);
  // A failed bind or listen closes the socket and returns -1, which is what the sharing test
  // expects while the server listens.
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(sock, 1) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// Sends raw bytes and reads everything until the server closes the connection.
std::string exchangeRaw(int port, const std::string& request) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  auto address = loopback(port);
  EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::send(sock, request.data(), request.size(), MSG_NOSIGNAL);
  std::string received;
  char buffer[4096];
  // The loop ends only when the server closes the connection, so every request sent here must lead
  // the server to close: 200 requests add Connection: close, and refusals close by themselves.
  for (ssize_t n; (n = ::recv(sock, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<size_t>(n));
  ::close(sock);
  return received;
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Searching again from at + 1 also counts overlapping matches; this makes no difference for
  // status lines, which cannot overlap.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each test gets its own server on a fresh port, run by serveSite on a thread. SetUp waits up to
// about one second (500 × 2 ms) for is_running before any request is sent.
class SiteServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // serveSite's result, std::nullopt when the server stops normally, is kept in failure_ and
    // checked after the thread is joined.
    serving_ = std::thread([this] { failure_ = serveSite(server_, address_); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(server_.is_running());
  }
  void TearDown() override {
    // stop must come before join: serveSite returns only once the server stops, so joining first
    // would hang.
    server_.stop();
    serving_.join();
    EXPECT_EQ(failure_, std::nullopt);
  }
  std::string own() const { return "Host: " + address_.hostAndPort() + "\r\n"; }

  // Members are built in declaration order, so address_ has its port before server_ is built with
  // it; swapping these two lines would give server_ an unset port.
  SiteAddress address_{"127.0.0.1", freePort()};
  SiteServer server_{kSite, address_.port};
  std::thread serving_;
  std::optional<std::string> failure_;
};

TEST_F(SiteServerTest, EveryAnswerCarriesTheProtectiveHeaders) {
  // Refusals (403, 404, 405) and the 400 for a line that is not a request must all carry both
  // protective headers, not only the page.
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.1\r\n" + own() + "Connection: close\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + own() + "\r\n", "HTTP/1.1 404 Not Found"},
      {"GET / HTTP/1.1\r\nHost: rebound.example:" + std::to_string(address_.port) + "\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"GET / HTTP/1.1\r\n" + own() + "Sec-Fetch-Site: cross-site\r\n\r\n", "HTTP/1.1 403 Forbidden"},
      {"DELETE / HTTP/1.1\r\n" + own() + "\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& [request, statusLine] : cases) {
    SCOPED_TRACE(request);
    const auto answer = exchangeRaw(address_.port, request);
    EXPECT_TRUE(answer.starts_with(statusLine + "\r\n")) << answer;
    EXPECT_NE(answer.find("\r\nCross-Origin-Resource-Policy: same-origin\r\n"), std::string::npos);
    EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos);
  }
  // A last exchange checks that the page body itself arrives, not just the status line and
  // headers.
  EXPECT_NE(exchangeRaw(address_.port, "GET / HTTP/1.1\r\n" + own() + "Connection: close\r\n\r\n").find("<p>page</p>"),
            std::string::npos);
}

TEST_F(SiteServerTest, ARequestBodyIsNeverTakenForAnotherRequest) {
  // A page can post any body to the port; one that holds a request of its own must not be
  // answered, whatever the method.
  const auto smuggled = "GET / HTTP/1.1\r\n" + own() + "\r\n";
  for (const std::string method : {"POST", "GET"}) {
    SCOPED_TRACE(method);
    // The declared Content-Length makes the second GET the first request's body: exactly one
    // status line must come back, with Connection: close, for POST and for GET alike.
    const auto answer = exchangeRaw(address_.port, method + " / HTTP/1.1\r\n" + own() + "Content-Length: " +
                                                    std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
    EXPECT_EQ(countOf(answer, "HTTP/1.1 "), 1u) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  }
  // A refused POST names the allowed methods in an Allow header.
  const auto posted = exchangeRaw(address_.port, "POST / HTTP/1.1\r\n" + own() + "Content-Length: 3\r\n\r\nabc");
  EXPECT_TRUE(posted.starts_with("HTTP/1.1 405 Method Not Allowed\r\n")) << posted;
  EXPECT_NE(posted.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos);
}

TEST_F(SiteServerTest, NoOtherSocketCanShareTheListeningPort) {
  // Even with SO_REUSEADDR and SO_REUSEPORT, a bind to the port must fail while the server listens
  // on it.
  EXPECT_EQ(bindSharing(address_.port, true), -1) << "a sharing socket could bind the launcher's port";
}

// EXPECT_EXIT runs the block in a child process, so the exit with code 1 does not end the test
// program. The pattern is anchored with ^ and $, so the child's standard error must hold exactly
// two lines, each with a date and time: the start line with the URL, then the listen error.
TEST(SiteServerFatal, APortTakenBetweenProbeAndListenEndsTheProcess) {
  const int port = freePort();
  const int holder = bindSharing(port, false);
  ASSERT_GE(holder, 0);
  const SiteAddress address{"127.0.0.1", port};
  const auto url = address.url();
  EXPECT_EXIT(
      {
        SiteServer server(kSite, port);
        runServerTask(url, address, server);
      },
      testing::ExitedWithCode(1),
      "^[0-9/]{10} [0-9:]{8} Kastellune startuje na http://127\\.0\\.0\\.1:" + std::to_string(port) +
          "/\n[0-9/]{10} [0-9:]{8} listen tcp 127\\.0\\.0\\.1:" + std::to_string(port) +
          ": bind: Address already in use\n$");
  ::close(holder);
}

}  // namespace
}  // namespace plotnix
