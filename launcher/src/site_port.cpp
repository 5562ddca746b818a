/*
 * Probes the usual loopback port first and falls back to one the system picks. A failed fallback
 * returns port 0 with its error; a successful one returns the log line.
 */
#include "site_port.h"

#include "platform.h"

namespace plotnix {

SitePort chooseSitePort(int usualPort) {
  const auto usual = probeLoopbackPort(usualPort);
  if (usual.error.empty()) return {usual.port, {}, {}};
  const auto free = probeFreeLoopbackPort();
  if (!free.error.empty()) return {0, {}, free.error};
  return {free.port,
          "Port " + std::to_string(usualPort) + " is taken (" + usual.error + "), using port " +
              std::to_string(free.port) + " instead",
          {}};
}

}  // namespace plotnix
