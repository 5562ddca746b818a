#include "folder_answers.h"

namespace plotnix::store {
namespace {

// A subfolder has no size, no raw address and no web page here (the store has no web pages;
// a file's page is its raw address, which a folder lacks).
OrderedJson subfolder_description(const ApiSite& site, const std::string& path, const StoredItem& tree) {
  OrderedJson folder;
  folder["name"] = path.substr(path.rfind('/') + 1);
  folder["path"] = path;
  folder["sha"] = tree.id;
  folder["size"] = 0;
  folder["url"] = site.contents_url(path);
  folder["html_url"] = nullptr;
  folder["git_url"] = site.tree_url(tree.id);
  folder["download_url"] = nullptr;
  folder["type"] = "dir";
  folder["_links"] = {{"self", folder["url"]}, {"git", folder["git_url"]}, {"html", nullptr}};
  return folder;
}

}  // namespace

std::string folder_listing_text(const ApiSite& site, std::string_view folder_path,
                                const std::vector<FolderEntry>& entries) {
  auto listing = OrderedJson::array();
  const std::string prefix = folder_path.empty() ? std::string() : std::string(folder_path) + "/";
  for (const auto& entry : entries) {
    const auto path = prefix + entry.name;
    listing.push_back(entry.item.kind == ItemKind::Folder
                          ? subfolder_description(site, path, entry.item)
                          : file_description(site, path, BlobRef{entry.item.id, entry.item.size}));
  }
  return to_json_text(listing);
}

}  // namespace plotnix::store
