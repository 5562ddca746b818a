#pragma once
// The site the launcher serves: a read-only tree of files built into the executable.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace plotnix {

struct SiteFile {
  std::string_view path;  // relative to the site root, "/" separated, e.g. "js/app.js"
  const unsigned char* data;
  std::size_t size;

  std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

struct Site {
  std::span<const SiteFile> files;
  // The Content-Security-Policy of its pages, built from the settings in effect.
  std::string_view pagePolicy;
};

// What the build put into the executable: the assembled site, whose page's settings block is
// filled at start, and the deployment file the build was given, if any, exactly as it was.
struct EmbeddedSite {
  std::span<const SiteFile> files;
  std::optional<std::string_view> builtInSettings;
};

// Generated at build time (see cmake/EmbedTree.cmake).
EmbeddedSite embeddedSite();

// The file a decoded request path names: "/" and any path ending in "/" name that folder's
// index.html. Only exact names of the tree match, so no spelling of dots, doubled slashes or
// backslashes reaches anything outside it.
std::optional<SiteFile> findSiteFile(std::span<const SiteFile> tree, std::string_view requestPath);

// Content-Type for a file name, by its extension; text types carry charset=utf-8.
std::string_view contentTypeFor(std::string_view fileName);

}  // namespace plotnix
