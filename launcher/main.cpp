// The launcher: takes the settings in effect, serves the embedded site with them (or the setup
// page when there are none that can be used) on its usual loopback port (a free one when that is
// taken), opens it in an app window and keeps serving until the process is ended from outside.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "src/app_window.h"
#include "src/log.h"
#include "src/platform.h"
#include "src/served_site.h"
#include "src/settings_sources.h"
#include "src/site_port.h"
#include "src/site_server.h"

// Set by the build for each launcher executable (plotnix_add_launcher): 19652 for the
// product, another one for the end-to-end test copy.
#ifndef PLOTNIX_USUAL_PORT
#error "PLOTNIX_USUAL_PORT is not set"
#endif

int main() {
  using namespace plotnix;
  const auto system = makeNativeSystem();
  const auto embedded = embeddedSite();
  // Read once: a changed file takes effect at the next start.
  const auto settings = findSettings(*system, nativeSettingsFiles(*system), embedded.builtInSettings);
  if (!settings.settings) logLine(settings.refusalLine());
  std::optional<ServedSite> served;
  try {
    served.emplace(embedded.files, settings);
  } catch (const std::runtime_error& error) {
    logFatal(error.what());
  }

  const auto chosen = chooseSitePort(PLOTNIX_USUAL_PORT);
  if (!chosen.error.empty()) logFatal("No free port:" + chosen.error);
  if (!chosen.fallbackLine.empty()) logLine(chosen.fallbackLine);
  const SiteAddress address{"127.0.0.1", chosen.port};
  const auto siteUrl = address.url();

  SiteServer server(served->site(), address.port);
  std::thread serverTask([&] { runServerTask(siteUrl, address, server); });

  // The browser is started after a fixed pause; the server task has had time to listen.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  openAppWindow(*system, nativeCandidates(), siteUrl);

  // The server task never returns: it serves, or ends the process with a fatal line.
  serverTask.join();
}
