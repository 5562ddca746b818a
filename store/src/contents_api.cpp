/*
 * Serves the contents API for one repository: reading a path on main, writing a file, reading a
 * blob by id, and answering unknown API routes. Each reading handler first checks the token and
 * then the owner and name from the route's first two captures, so a missing token gives 401 before
 * any 404; the third capture is the path or sha. Reads go through AnswerCache and answer 304 when
 * If-None-Match names the entity tag. Writes go through Repository, and each WriteOutcome maps to
 * a status and message.
 */
#include "contents_api.h"

#include "ascii_case.h"
#include "auth.h"
#include "file_write_request.h"
#include "git_support.h"
#include "repo_path.h"

namespace plotnix::store {
namespace {

bool names_main(const httplib::Request& req) {
  // A missing ref means main; any other ref, such as another branch, ends in 404.
  if (!req.has_param("ref")) return true;
  const auto ref = req.get_param_value("ref");
  return ref == "main" || ref == "refs/heads/main";
}

constexpr const char* kMalformedPath = "path contains a malformed path component";

}  // namespace

ContentsApi::ContentsApi(const ApiSite& site, std::string token, Repository& repository,
                         AnswerCache& cache)
    : site_(site), token_(std::move(token)), repository_(repository), cache_(cache) {}

void ContentsApi::not_found(httplib::Response& res) const {
  send_error(res, 404, "Not Found", site_.documentation_url());
}

void ContentsApi::invalid(httplib::Response& res, const std::string& message) const {
  send_error(res, 422, message, site_.documentation_url());
}

bool ContentsApi::admit(const httplib::Request& req, httplib::Response& res) {
  // Vary is set before any early return, so error answers carry it too.
  res.set_header("Vary", "Accept, Authorization");
  if (!is_authorized(req.get_header_value("Authorization"), token_)) {
    send_error(res, 401, "Bad credentials", site_.documentation_url());
    return false;
  }
  // Owner and name match in any letter case.
  if (!equals_ignoring_case(req.matches[1].str(), site_.owner) ||
      !equals_ignoring_case(req.matches[2].str(), site_.name)) {
    not_found(res);
    return false;
  }
  return true;
}

void ContentsApi::get_contents(const httplib::Request& req, httplib::Response& res) {
  if (!admit(req, res)) return;
  const std::string path = req.matches[3];  // "" names the root folder
  // The empty path names the root and skips path validation.
  if ((!path.empty() && !is_valid_repo_path(path)) || !names_main(req)) return not_found(res);
  const auto resolved = cache_.resolve(path);
  // The dedicated message applies only to the root, when nothing resolves and the repository has
  // no head.
  if (!resolved && path.empty() && !repository_.head())
    return send_error(res, 404, "This repository is empty.", site_.documentation_url());
  if (!resolved) return not_found(res);
  // The headers are set before the 304 check, so a 304 also carries the ETag and Cache-Control.
  set_read_headers(res, resolved->etag);
  if (etag_matches(req.get_header_value("If-None-Match"), resolved->etag)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  set_body(res, *cache_.contents_body(path, *resolved), kJsonType);
}

bool ContentsApi::admit_write(const httplib::Request& req, httplib::Response& res) {
  if (!admit(req, res)) return false;
  // A malformed path is a 422 here, whereas in a read it is a 404.
  if (is_valid_repo_path(req.matches[3].str())) return true;
  invalid(res, kMalformedPath);
  return false;
}

void ContentsApi::put_file(const httplib::Request& req, std::string body, httplib::Response& res) {
  const std::string path = req.matches[3];
  // The body is moved into the parser; when it fails, its error text becomes the 422 message.
  auto parsed = parse_write_request(path, std::move(body));
  if (!parsed.write) return invalid(res, parsed.error);

  const auto result = repository_.write_file(*parsed.write);
  switch (result.outcome) {
    case WriteOutcome::Created:
      return send_json(res, 201, write_answer(site_, path, result.commit));
    case WriteOutcome::Replaced:
      return send_json(res, 200, write_answer(site_, path, result.commit));
    case WriteOutcome::ShaMismatch:
      // The message names the sha that the request expected.
      return send_error(res, 409, path + " does not match " + *parsed.write->expected_sha,
                        site_.documentation_url());
    case WriteOutcome::ShaMissing:
      return invalid(res, missing_member("sha"));
    case WriteOutcome::NotAFile:
      return invalid(res, "Invalid request.\n\n\"path\" names a folder or lies inside a file.");
    case WriteOutcome::InvalidName:
      return invalid(res, kMalformedPath);
    case WriteOutcome::BranchMoved:
      return send_error(res, 409,
                        "refs/heads/main is at " + result.current_head + " but expected " +
                            result.expected_head,
                        site_.documentation_url());
  }
}

void ContentsApi::get_blob(const httplib::Request& req, httplib::Response& res) {
  if (!admit(req, res)) return;
  const std::string requested = req.matches[3];
  // The sha is lowered after validation, so the lookup and the entity tag use one spelling.
  if (!oid_from_hex(requested))
    return invalid(res, "The sha parameter must be exactly 40 characters and contain only [0-9a-f].");
  const auto sha = to_lower(requested);
  // The size is looked up first so that a 304 is answered without reading the blob's bytes.
  const auto size = repository_.blob_size(sha);
  if (!size) return not_found(res);
  const auto etag = etag_for(sha);
  set_read_headers(res, etag);
  if (etag_matches(req.get_header_value("If-None-Match"), etag)) {
    res.status = 304;
    return;
  }
  const auto bytes = repository_.read_blob(sha);
  // The read can still fail after the size was found, and that also answers 404.
  if (!bytes) return not_found(res);
  send_json(res, 200, blob_answer(site_, BlobRef{sha, *size}, *bytes));
}

void ContentsApi::unknown(const httplib::Request& req, httplib::Response& res) {
  res.set_header("Vary", "Accept, Authorization");
  // Unknown routes answer 401 without the token and 404 with it.
  if (!is_authorized(req.get_header_value("Authorization"), token_))
    return send_error(res, 401, "Bad credentials", site_.documentation_url());
  not_found(res);
}

}  // namespace plotnix::store
