#pragma once
// The port the site is served on: the usual one, so the page keeps its origin (and with it the
// browser's permissions and local storage) from one start to the next, or a free one when
// another program, or another copy of the launcher, holds it.

#include <string>

namespace plotnix {

struct SitePort {
  int port = 0;
  std::string fallbackLine;  // the log line when the usual port was taken, else empty
  std::string error;         // empty on success
};

// The usual port when it can be listened on, else one the system chooses.
SitePort chooseSitePort(int usualPort);

}  // namespace plotnix
