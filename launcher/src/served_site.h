#pragma once
// What the launcher serves, decided once at start from the settings in effect: the embedded
// client with its settings block filled in and its policy built from them, or, when there are
// no usable settings, the setup page with the client's style sheet and nothing else.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "settings_sources.h"
#include "site.h"

namespace plotnix {

inline constexpr std::string_view kStyleSheetPath = "css/page.css";

class ServedSite {
 public:
  // Throws std::runtime_error when the embedded page has no settings block.
  ServedSite(std::span<const SiteFile> embedded, const SettingsOutcome& outcome);

  // Lives as long as this object.
  Site site() const { return {files_, *policy_}; }
  bool isSetupPage() const { return setup_; }

 private:
  std::vector<SiteFile> files_;
  // Held apart, so the files' views into them survive a move of this object.
  std::unique_ptr<const std::string> page_;
  std::unique_ptr<const std::string> policy_;
  bool setup_ = false;
};

}  // namespace plotnix
