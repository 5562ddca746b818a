#pragma once
// Raw files: the stored bytes of an attachment or a GIF image at the tip of main, by
// address, without a token, so the page's image elements and links can load them. Every
// other file (the account document, the chat shards) is 404 here, token or not. The bytes are streamed from
// the blob; one byte range is answered with 206, several with 416.
//
// Pages of other sites may not load them: a request the browser marks as cross-site
// (Sec-Fetch-Site) is refused. A Cross-Origin-Resource-Policy of same-site cannot do this:
// Chromium takes two ports of 127.0.0.1 for different sites there, and the client's page
// (the launcher's port) would lose its own images.
#include <httplib.h>

#include <string>
#include <string_view>

#include "answer_cache.h"
#include "file_answers.h"
#include "repository.h"

namespace plotnix::store {

// The content type for a file name, from its extension; unknown kinds are plain bytes.
std::string content_type_for(std::string_view file_name);

class RawFiles {
 public:
  // `other_sites_allowed`: the store serves pages of other sites too (clients on other
  // machines, or origins named on the command line), so cross-site requests are answered.
  RawFiles(const ApiSite& site, const Repository& repository, AnswerCache& cache,
           bool other_sites_allowed);

  // GET /raw/{owner}/{repo}/{branch}/{path}: matches 1 to 4 hold those parts.
  void get(const httplib::Request& req, httplib::Response& res);

 private:
  const ApiSite& site_;
  const Repository& repository_;
  AnswerCache& cache_;
  const bool other_sites_allowed_;
};

}  // namespace plotnix::store
