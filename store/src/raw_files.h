#pragma once
// Raw files: the stored bytes of a file at the tip of main, by address, without a token,
// so the page's image elements and links can load attachments. The bytes are streamed from
// the blob; one byte range is answered with 206, several with 416.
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
  // `resource_policy`: the Cross-Origin-Resource-Policy of every raw file ("same-site" keeps
  // pages of other sites from embedding them).
  RawFiles(const ApiSite& site, const Repository& repository, AnswerCache& cache,
           std::string resource_policy);

  // GET /raw/{owner}/{repo}/{branch}/{path}: matches 1 to 4 hold those parts.
  void get(const httplib::Request& req, httplib::Response& res);

 private:
  const ApiSite& site_;
  const Repository& repository_;
  AnswerCache& cache_;
  const std::string resource_policy_;
};

}  // namespace plotnix::store
