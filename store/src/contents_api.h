#pragma once
// The repository-contents API: file and folder reads, file writes and blob reads, each behind
// the token check and the owner and repository names.
#include <httplib.h>

#include <string>

#include "answer_cache.h"
#include "file_answers.h"
#include "repository.h"

namespace plotnix::store {

class ContentsApi {
 public:
  ContentsApi(const ApiSite& site, std::string token, Repository& repository, AnswerCache& cache);

  // Matches 1 and 2 hold the owner and repository; match 3 the path or blob sha. A file's
  // path answers the file, a folder's its listing, "" the root folder's listing.
  void get_contents(const httplib::Request& req, httplib::Response& res);
  void get_blob(const httplib::Request& req, httplib::Response& res);

  // A write is admitted (token, names and path, all from the request line and headers)
  // before its body is read, then carried out with the body.
  bool admit_write(const httplib::Request& req, httplib::Response& res);
  void put_file(const httplib::Request& req, std::string body, httplib::Response& res);

  // Any other API address: after the token check, 404.
  void unknown(const httplib::Request& req, httplib::Response& res);

 private:
  // The token check and the names: false (with the answer written) when refused.
  bool admit(const httplib::Request& req, httplib::Response& res);
  void not_found(httplib::Response& res) const;
  void invalid(httplib::Response& res, const std::string& message) const;

  const ApiSite& site_;
  const std::string token_;
  Repository& repository_;
  AnswerCache& cache_;
};

}  // namespace plotnix::store
