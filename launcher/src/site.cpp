/*
 * Maps a decoded request path to one file of the embedded tree, and a file name to its
 * Content-Type. The path lookup compares names exactly after the leading slash, and turns folder
 * paths into their index.html. The type lookup lower-cases the base name's last extension and
 * looks it up in a fixed table.
 */
#include "site.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace plotnix {

std::optional<SiteFile> findSiteFile(std::span<const SiteFile> tree, std::string_view requestPath) {
  if (!requestPath.starts_with('/')) return std::nullopt;
  std::string name(requestPath.substr(1));
  // "/" becomes "index.html" and "/docs/" becomes "docs/index.html", but "/docs" is looked up as
  // the name "docs" and does not reach that folder's index.
  if (name.empty() || name.ends_with('/')) name += "index.html";
  const auto found = std::ranges::find(tree, std::string_view(name), &SiteFile::path);
  if (found == tree.end()) return std::nullopt;
  return *found;
}

std::string_view contentTypeFor(std::string_view fileName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
  }};
  const auto slash = fileName.rfind('/');
  // The dot is sought in the base name only, so "v1.2/readme" has no extension and gets the
  // fallback type.
  const auto base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    // The extension keeps its dot, as the table's suffixes do, and lower-casing lets "LOGO.PNG"
    // match ".png".
    std::string extension(base.substr(dot));
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : types) {
      if (suffix == extension) return type;
    }
  }
  // No dot, or an extension not in the table.
  return "application/octet-stream";
}

}  // namespace plotnix
