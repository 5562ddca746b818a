// The free-port probe, the same on every platform: httplib.h brings each platform's socket
// headers and names (socket_t, INVALID_SOCKET, socklen_t) and starts Winsock on Windows.
#include <httplib.h>

#include "platform.h"

namespace plotnix {
namespace {

std::string listenError(const char* step) {
  return std::string("listen tcp 127.0.0.1:0: ") + step + ": " + lastSocketErrorText();
}

// The port the system chose for a listener on 127.0.0.1 port 0, or the failed step's error.
ProbedPort portOfNewListener(socket_t sock) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {0, listenError("bind")};
  if (::listen(sock, 1) != 0) return {0, listenError("listen")};
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {0, listenError("getsockname")};
  }
  return {ntohs(address.sin_port), {}};
}

}  // namespace

ProbedPort probeFreeLoopbackPort() {
  const socket_t sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return {0, listenError("socket")};
  makeListenerExclusive(static_cast<std::intptr_t>(sock));
  auto result = portOfNewListener(sock);
  // Nothing holds the port from here until the server listens on it again.
  httplib::detail::close_socket(sock);
  return result;
}

}  // namespace plotnix
