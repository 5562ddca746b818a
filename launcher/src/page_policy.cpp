#include "page_policy.h"

#include <array>
#include <span>

#include "web_origin.h"

namespace plotnix {
namespace {

std::string joined(std::span<const std::string> directives) {
  std::string policy;
  for (const auto& directive : directives) policy += (policy.empty() ? "" : "; ") + directive;
  return policy;
}

std::string originOfSetting(const Settings& settings, std::string_view name, std::string_view fallback = {}) {
  const auto value = settings.value(name);
  return originOfAddress(value.empty() ? fallback : value).value_or("");
}

}  // namespace

std::string pagePolicy(const Settings& settings) {
  const auto api = originOfSetting(settings, "GITHUB_API_ROOT");
  const auto mail = originOfSetting(settings, "EMAILJS_ORIGIN", kDefaultMailOrigin);
  const auto raw = originOfSetting(settings, "GITHUB_RAW_ROOT");
  const auto connect = mail == api ? api : api + " " + mail;
  // data: only for the page's empty icon link, which spares the browser a request. Nothing in
  // the page makes object URLs, so blob: stays out; attachments other than GIFs (photos, voice
  // recordings, files) are links opened outside the page, so media-src stays 'none'.
  const std::array<std::string, 9> directives{
      "default-src 'none'", "script-src 'self'", "style-src 'self'",
      "connect-src " + connect, "img-src 'self' data: " + raw, "object-src 'none'",
      "base-uri 'none'", "form-action 'none'", "frame-ancestors 'none'"};
  return joined(directives);
}

std::string setupPagePolicy() {
  const std::array<std::string, 6> directives{"default-src 'none'", "style-src 'self'", "img-src data:",
                                              "base-uri 'none'", "form-action 'none'", "frame-ancestors 'none'"};
  return joined(directives);
}

}  // namespace plotnix
