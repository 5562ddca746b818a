/*
 * Settles once what is served. With valid settings, it serves every embedded file, with the index
 * swapped for a copy whose settings block holds the escaped settings JSON, plus a policy built
 * from those settings. Otherwise it serves only the setup page at the index path and the style
 * sheet, if one is embedded. fileOf makes a SiteFile view into a string owned through page_, so
 * that string must outlive the list.
 */
#include "served_site.h"

#include <stdexcept>

#include "page_policy.h"
#include "settings_block.h"
#include "setup_page.h"

namespace plotnix {
namespace {

SiteFile fileOf(std::string_view path, const std::string& text) {
  return {path, reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

ServedSite::ServedSite(std::span<const SiteFile> embedded, const SettingsOutcome& outcome) {
  const auto index = findSiteFile(embedded, "/");
  if (!index) throw std::runtime_error("the embedded site has no index.html");
  if (outcome.settings) {
    auto page = withSettingsBlock(index->bytes(), settingsBlockText(outcome.settings->text));
    if (!page) throw std::runtime_error("the embedded index.html has no settings block");
    page_ = std::make_unique<const std::string>(std::move(*page));
    policy_ = std::make_unique<const std::string>(pagePolicy(*outcome.settings));
    for (const auto& file : embedded) files_.push_back(file.path == index->path ? fileOf(file.path, *page_) : file);
    return;
  }
  setup_ = true;
  page_ = std::make_unique<const std::string>(setupPage(outcome));
  policy_ = std::make_unique<const std::string>(setupPagePolicy());
  files_.push_back(fileOf(index->path, *page_));
  if (const auto style = findSiteFile(embedded, "/" + std::string(kStyleSheetPath))) files_.push_back(*style);
}

}  // namespace plotnix
