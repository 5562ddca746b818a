#pragma once
// Raw files: the stored bytes of a file at the tip of main, by address, without a token,
// so the page's image elements and links can load attachments.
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
  RawFiles(const ApiSite& site, const Repository& repository, AnswerCache& cache);

  // GET /raw/{owner}/{repo}/{branch}/{path}: matches 1 to 4 hold those parts.
  void get(const httplib::Request& req, httplib::Response& res);

 private:
  const ApiSite& site_;
  const Repository& repository_;
  AnswerCache& cache_;
};

}  // namespace plotnix::store
