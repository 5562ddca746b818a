#pragma once
// The JSON body of a folder's contents read: one description per file and subfolder, in the
// folder's own order, as the hosted service lists a folder.
#include <string>
#include <string_view>
#include <vector>

#include "file_answers.h"
#include "repository.h"

namespace plotnix::store {

// The listing of the folder at `folder_path` ("" for the root) holding `entries`.
std::string folder_listing_text(const ApiSite& site, std::string_view folder_path,
                                const std::vector<FolderEntry>& entries);

}  // namespace plotnix::store
