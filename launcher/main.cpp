// The launcher: serves the embedded site on a free loopback port, opens it in an app
// window and keeps serving until the process is ended from outside.
#include <chrono>
#include <thread>

#include "src/app_window.h"
#include "src/log.h"
#include "src/platform.h"
#include "src/site_server.h"

int main() {
  using namespace plotnix;
  const auto probed = probeFreeLoopbackPort();
  if (!probed.error.empty()) logFatal("No free port:" + probed.error);
  const SiteAddress address{"127.0.0.1", probed.port};
  const auto siteUrl = address.url();

  SiteServer server(embeddedSite(), address.port);
  std::thread serverTask([&] { runServerTask(siteUrl, address, server); });

  // The browser is started after a fixed pause; the server task has had time to listen.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto system = makeNativeSystem();
  openAppWindow(*system, nativeCandidates(), siteUrl);

  // The server task never returns: it serves, or ends the process with a fatal line.
  serverTask.join();
}
