#include "raw_files.h"

#include <map>
#include <memory>

#include "ascii_case.h"
#include "repo_path.h"

namespace plotnix::store {
namespace {

void not_found(httplib::Response& res) {
  res.status = 404;
  res.set_content("404: Not Found", "text/plain; charset=utf-8");
}

}  // namespace

std::string content_type_for(std::string_view file_name) {
  // Kinds a browser may show inline. Markup and scripts are deliberately absent: served
  // as plain bytes, an uploaded page cannot run as a page of this address.
  static const std::map<std::string, std::string, std::less<>> types{
      {"png", "image/png"},       {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},       {"webp", "image/webp"},       {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},    {"svg", "image/svg+xml"},     {"avif", "image/avif"},
      {"mp3", "audio/mpeg"},      {"ogg", "audio/ogg"},         {"oga", "audio/ogg"},
      {"wav", "audio/wav"},       {"m4a", "audio/mp4"},         {"weba", "audio/webm"},
      {"webm", "video/webm"},     {"mp4", "video/mp4"},         {"pdf", "application/pdf"},
      {"txt", "text/plain; charset=utf-8"},  {"json", "application/json; charset=utf-8"},
      {"zip", "application/zip"},
  };
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const auto extension = to_lower(file_name.substr(dot + 1));
  const auto found = types.find(extension);
  return found == types.end() ? "application/octet-stream" : found->second;
}

RawFiles::RawFiles(const ApiSite& site, const Repository& repository, AnswerCache& cache,
                   bool other_sites_allowed)
    : site_(site), repository_(repository), cache_(cache), other_sites_allowed_(other_sites_allowed) {}

void RawFiles::get(const httplib::Request& req, httplib::Response& res) {
  if (!other_sites_allowed_) res.set_header("Vary", "Sec-Fetch-Site");
  if (!other_sites_allowed_ && equals_ignoring_case(req.get_header_value("Sec-Fetch-Site"), "cross-site")) {
    res.status = 403;
    return res.set_content("403: Forbidden", "text/plain; charset=utf-8");
  }
  const std::string path = req.matches[4];
  if (!equals_ignoring_case(req.matches[1].str(), site_.owner) ||
      !equals_ignoring_case(req.matches[2].str(), site_.name) ||
      req.matches[3] != "main" || !is_raw_servable_path(path))
    return not_found(res);
  const auto resolved = cache_.resolve(path);
  if (!resolved || !resolved->is_file()) return not_found(res);
  const auto file = resolved->blob();

  res.set_header("ETag", resolved->etag);
  res.set_header("Cache-Control", "max-age=300");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  if (etag_matches(req.get_header_value("If-None-Match"), resolved->etag)) {
    res.status = 304;
    return;
  }
  if (req.ranges.size() > 1) {
    // The page's media elements ask for one range at a time; several would each be a pass
    // over the blob.
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(file.size));
    return;
  }
  std::shared_ptr<BlobStream> blob = repository_.open_blob(file.id);
  if (!blob) return not_found(res);
  const auto type = content_type_for(path.substr(path.rfind('/') + 1));
  // With one range the library answers 206 with the slice and its Content-Range, or 416
  // when the range lies outside the file.
  res.status = req.ranges.empty() ? 200 : 206;
  if (blob->size() == 0) return set_body(res, {}, type);
  res.set_content_provider(
      static_cast<std::size_t>(blob->size()), type,
      [blob](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return blob->read(offset, length, [&sink](std::string_view bytes) {
          return sink.write(bytes.data(), bytes.size());
        });
      });
}

}  // namespace plotnix::store
