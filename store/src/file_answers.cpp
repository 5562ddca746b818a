/*
 * Builds the JSON bodies of the contents API, with every address taken from ApiSite so that each
 * link points back at this store. file_description is the shared core. file_answer_text adds the
 * inline content to it, write_answer pairs it with a commit record, and folder listings reuse it
 * for their files. Paths inside addresses pass through encode_path, while owner, name and shas are
 * inserted as they are.
 */
#include "file_answers.h"

#include <ctime>

#include "base64.h"

namespace plotnix::store {
namespace {

// Only ASCII ranges are accepted, so every byte of 128 or more (any UTF-8 sequence) is escaped;
// "/" is kept so that segment separators survive.
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string_view file_name(std::string_view path) {
  // "docs/a/b.md" gives "b.md"; a path without a slash is its own name, and a trailing slash gives
  // "".
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string iso_time(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // The time is rendered in UTC; the 20-character result fits the buffer.
  gmtime_r(&time, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

// Author and committer are always the same fixed identity, dated with the commit's time.
OrderedJson person(const CommitRecord& commit) {
  return {{"name", Repository::kAuthorName},
          {"email", Repository::kAuthorEmail},
          {"date", iso_time(commit.time)}};
}

}  // namespace

std::string encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      out += c;
    } else {
      out += '%';
      // The high nibble comes first and the hex digits are uppercase: a space (0x20) becomes
      // "%20", and "é" (bytes 0xC3 0xA9) becomes "%C3%A9".
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string ApiSite::contents_url(std::string_view path) const {
  // For example, "docs/a b.md" gives
  // <base_url>/repos/<owner>/<name>/contents/docs/a%20b.md?ref=main.
  return base_url + "/repos/" + owner + "/" + name + "/contents/" + encode_path(path) + "?ref=main";
}
std::string ApiSite::blob_url(std::string_view sha) const {
  return base_url + "/repos/" + owner + "/" + name + "/git/blobs/" + std::string(sha);
}
std::string ApiSite::raw_url(std::string_view path) const {
  return base_url + "/raw/" + owner + "/" + name + "/main/" + encode_path(path);
}
std::string ApiSite::commit_url(std::string_view sha) const {
  return base_url + "/repos/" + owner + "/" + name + "/git/commits/" + std::string(sha);
}
std::string ApiSite::tree_url(std::string_view sha) const {
  return base_url + "/repos/" + owner + "/" + name + "/git/trees/" + std::string(sha);
}
std::string ApiSite::documentation_url() const { return base_url + "/help"; }

OrderedJson file_description(const ApiSite& site, std::string_view path, const BlobRef& blob) {
  // The store has no web pages of its own: a file's page is its raw address.
  const auto html_url = site.raw_url(path);
  OrderedJson file;
  file["name"] = file_name(path);
  file["path"] = path;
  file["sha"] = blob.id;
  file["size"] = blob.size;
  file["url"] = site.contents_url(path);
  file["html_url"] = html_url;
  file["git_url"] = site.blob_url(blob.id);
  file["download_url"] = site.raw_url(path);
  file["type"] = "file";
  file["_links"] = {{"self", file["url"]}, {"git", file["git_url"]}, {"html", html_url}};
  return file;
}

std::string file_answer_text(const ApiSite& site, std::string_view path, const BlobRef& blob,
                             const std::string* bytes, std::uint64_t inline_limit) {
  auto file = file_description(site, path, blob);
  // OrderedJson keeps insertion order, so _links is taken out and added back to stay last, after
  // content and encoding.
  const auto links = file["_links"];
  file.erase("_links");
  // With inline_limit 1000, a 1000-byte file is inlined; a 1001-byte file, or null bytes, gives
  // empty content and encoding "none".
  const bool inline_content = blob.size <= inline_limit && bytes != nullptr;
  file["content"] = inline_content ? base64_encode_lines(*bytes) : std::string();
  file["encoding"] = inline_content ? "base64" : "none";
  file["_links"] = links;
  return to_json_text(file);
}

OrderedJson write_answer(const ApiSite& site, std::string_view path, const CommitRecord& commit) {
  OrderedJson parents = OrderedJson::array();
  // A commit without a parent (the first) gets an empty parents array.
  if (commit.parent_id) {
    parents.push_back({{"url", site.commit_url(*commit.parent_id)},
                       {"html_url", site.commit_url(*commit.parent_id)},
                       {"sha", *commit.parent_id}});
  }
  OrderedJson record;
  record["sha"] = commit.commit_id;
  record["node_id"] = "C_" + commit.commit_id;
  record["url"] = site.commit_url(commit.commit_id);
  record["html_url"] = site.commit_url(commit.commit_id);
  record["author"] = person(commit);
  record["committer"] = person(commit);
  record["tree"] = {{"url", site.tree_url(commit.tree_id)}, {"sha", commit.tree_id}};
  record["message"] = commit.message;
  record["parents"] = parents;
  // Commits are always reported as unsigned, with no signature or payload.
  record["verification"] = {{"verified", false},
                            {"reason", "unsigned"},
                            {"signature", nullptr},
                            {"payload", nullptr},
                            {"verified_at", nullptr}};
  // The content part is the plain description, without content or encoding members.
  return {{"content", file_description(site, path, commit.blob)}, {"commit", record}};
}

OrderedJson blob_answer(const ApiSite& site, const BlobRef& blob, std::string_view bytes) {
  OrderedJson answer;
  answer["sha"] = blob.id;
  answer["node_id"] = "B_" + blob.id;
  answer["size"] = blob.size;
  answer["url"] = site.blob_url(blob.id);
  answer["content"] = base64_encode_lines(bytes);
  answer["encoding"] = "base64";
  return answer;
}

}  // namespace plotnix::store
