// The choice of the site's port: the usual one when it is free, a port the system chooses
// (and a log line naming both) while anything holds the usual one.
#include "site_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform.h"
#include "site_server.h"

namespace plotnix {
namespace {

// A port that was free a moment ago, standing in for the usual port, so that the tests do not
// depend on what holds the real one on this machine.
int freePort() {
  const auto probed = probeFreeLoopbackPort();
  EXPECT_EQ(probed.error, "");
  return probed.port;
}

// A plain listener on the port, as another program would hold it.
int listenOn(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(sock, 1) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

TEST(SitePort, TheUsualPortWhenItIsFree) {
  const int usual = freePort();
  const auto chosen = chooseSitePort(usual);
  EXPECT_EQ(chosen.error, "");
  EXPECT_EQ(chosen.port, usual);
  EXPECT_EQ(chosen.fallbackLine, "");
  // Only probed: nothing holds the port afterwards.
  EXPECT_EQ(probeLoopbackPort(usual).error, "");
}

void expectFallbackFrom(int usual) {
  const auto chosen = chooseSitePort(usual);
  EXPECT_EQ(chosen.error, "");
  ASSERT_GT(chosen.port, 0);
  EXPECT_NE(chosen.port, usual);
  EXPECT_EQ(chosen.fallbackLine, "Port " + std::to_string(usual) + " is taken (listen tcp 127.0.0.1:" +
                                     std::to_string(usual) + ": bind: Address already in use), using port " +
                                     std::to_string(chosen.port) + " instead");
  EXPECT_EQ(probeLoopbackPort(chosen.port).error, "") << "the port chosen instead is free";
}

TEST(SitePort, AnotherPortWhileAnotherProgramHoldsTheUsualOne) {
  const int usual = freePort();
  const int holder = listenOn(usual);
  ASSERT_GE(holder, 0);
  expectFallbackFrom(usual);
  ::close(holder);
}

constexpr unsigned char kIndex[] = "<p>page</p>";
constexpr SiteFile kTree[] = {{"index.html", kIndex, sizeof kIndex - 1}};

TEST(SitePort, AnotherPortWhileAnotherLauncherServesOnTheUsualOne) {
  const int usual = freePort();
  SiteServer first(Site{kTree, "default-src 'none'"}, usual);
  ASSERT_TRUE(first.bind_to_port("127.0.0.1", usual));
  expectFallbackFrom(usual);
  first.stop();
}

}  // namespace
}  // namespace plotnix
