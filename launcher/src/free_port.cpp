// The port probe, the same on every platform: httplib.h brings each platform's socket
// headers and names (socket_t, INVALID_SOCKET, socklen_t) and starts Winsock on Windows.
#include <httplib.h>

#include "platform.h"

namespace plotnix {
namespace {

std::string listenError(int port, const char* step) {
  return "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + step + ": " + lastSocketErrorText();
}

// The port of a new listener on 127.0.0.1 at the port (0: the system chooses), or the failed
// step's error.
ProbedPort portOfNewListener(socket_t sock, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  socklen_t length = sizeof address;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {0, listenError(port, "bind")};
  if (::listen(sock, 1) != 0) return {0, listenError(port, "listen")};
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {0, listenError(port, "getsockname")};
  }
  return {ntohs(address.sin_port), {}};
}

}  // namespace

ProbedPort probeLoopbackPort(int port) {
  const socket_t sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return {0, listenError(port, "socket")};
  makeListenerExclusive(static_cast<std::intptr_t>(sock));
  auto result = portOfNewListener(sock, port);
  // Nothing holds the port from here until the server listens on it again.
  httplib::detail::close_socket(sock);
  return result;
}

}  // namespace plotnix
