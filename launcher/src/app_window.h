#pragma once
// Opening the site in a browser's app window: the first candidate of a table that applies
// is started, and no other is tried, whether or not the start succeeds.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform.h"

namespace plotnix {

using ArgumentList = std::vector<std::string> (*)(const std::string& siteUrl);

struct Candidate {
  enum class Where { AtFixedPath, OnSearchPath };
  Where where;
  std::string program;  // the full path, or the name searched for on PATH
  ArgumentList arguments;
};

std::vector<std::string> edgeArguments(const std::string& siteUrl);
std::vector<std::string> chromeArguments(const std::string& siteUrl);

// Edge at its 64-bit, then its 32-bit location; chrome.exe on PATH; rundll32's URL handler.
std::vector<Candidate> windowsCandidates();
// Chromium, Chrome or Edge on PATH; then the desktop's opener (open on macOS, else xdg-open).
std::vector<Candidate> posixCandidates(bool macOS);
// The table for the platform this was built for.
std::vector<Candidate> nativeCandidates();

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const Launch&) const = default;
};

// The first candidate that applies, with its program resolved; none when even the last
// one's program cannot be found.
std::optional<Launch> chooseAppWindow(const System& system, std::span<const Candidate> candidates,
                                      const std::string& siteUrl);

// Starts the chosen candidate; a failed start is ignored.
void openAppWindow(System& system, std::span<const Candidate> candidates, const std::string& siteUrl);

}  // namespace plotnix
