/*
 * Builds the platform's table of browser candidates, then starts the first one whose program can
 * be found. Each Candidate pairs a fixed path or a search-path name with a function that turns the
 * site address into that program's arguments. chooseAppWindow walks the table in its order, which
 * is the order of preference, and resolves each program through System. openAppWindow passes the
 * winner to System::startProcess and does not look at the result.
 */
#include "app_window.h"

namespace plotnix {
namespace {

// The default-browser handler opens the address in an ordinary browser window, not an app window,
// so this entry comes last in the Windows table.
std::vector<std::string> rundll32Arguments(const std::string& siteUrl) {
  return {"url.dll,FileProtocolHandler", siteUrl};
}

// The desktop openers get only the address; they have no app-window flags.
std::vector<std::string> openerArguments(const std::string& siteUrl) { return {siteUrl}; }

// A search-path candidate resolves to the full path findOnPath returns. A fixed-path candidate
// only needs the file to exist; nothing checks that it can run.
std::optional<std::string> locate(const System& system, const Candidate& candidate) {
  if (candidate.where == Candidate::Where::OnSearchPath) return system.findOnPath(candidate.program);
  if (system.fileExists(candidate.program)) return candidate.program;
  return std::nullopt;
}

}  // namespace

// --app opens the address in a window without the browser's address bar and tabs.
std::vector<std::string> edgeArguments(const std::string& siteUrl) {
  return {"--app=" + siteUrl,
          "--new-window",
          "--disable-dev-tools",
          "--disable-features=msHubAppsAllowDevTools,msEdgeDevTools,DeveloperToolsAvailability,msTooManyDevTools",
          "--disable-extensions",
          "--no-first-run"};
}

std::vector<std::string> chromeArguments(const std::string& siteUrl) {
  return {"--app=" + siteUrl, "--new-window", "--disable-dev-tools", "--disable-features=DeveloperToolsAvailability",
          "--disable-extensions"};
}

std::vector<Candidate> windowsCandidates() {
  using enum Candidate::Where;
  return {
      {AtFixedPath, R"(C:\Program Files\Microsoft\Edge\Application\msedge.exe)", edgeArguments},
      {AtFixedPath, R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)", edgeArguments},
      {OnSearchPath, "chrome.exe", chromeArguments},
      {OnSearchPath, "rundll32.exe", rundll32Arguments},
  };
}

std::vector<Candidate> posixCandidates(bool macOS) {
  using enum Candidate::Where;
  return {
      {OnSearchPath, "chromium", chromeArguments},
      {OnSearchPath, "chromium-browser", chromeArguments},
      {OnSearchPath, "google-chrome", chromeArguments},
      {OnSearchPath, "microsoft-edge", edgeArguments},
      {OnSearchPath, macOS ? "open" : "xdg-open", openerArguments},
  };
}

std::vector<Candidate> nativeCandidates() {
#if defined(_WIN32)
  return windowsCandidates();
#elif defined(__APPLE__)
  return posixCandidates(true);
#else
  return posixCandidates(false);
#endif
}

std::optional<Launch> chooseAppWindow(const System& system, std::span<const Candidate> candidates,
                                      const std::string& siteUrl) {
  for (const auto& candidate : candidates) {
    // The first program found wins. Later candidates are never checked, even if this one then
    // fails to start.
    if (auto program = locate(system, candidate)) return Launch{*program, candidate.arguments(siteUrl)};
  }
  return std::nullopt;
}

void openAppWindow(System& system, std::span<const Candidate> candidates, const std::string& siteUrl) {
  if (const auto launch = chooseAppWindow(system, candidates, siteUrl)) {
    // The start's result is dropped, so a failed start leaves no window and no log line.
    system.startProcess(launch->program, launch->arguments);
  }
}

}  // namespace plotnix
