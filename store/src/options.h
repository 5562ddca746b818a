#pragma once
// The store's command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "limit_settings.h"

namespace plotnix::store {

struct Options {
  std::filesystem::path repo;
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string token;             // from --token, or read from --token-file
  std::filesystem::path token_file;
  std::string owner;
  std::string name;
  std::uint64_t inline_limit = 1024 * 1024;
  std::optional<std::string> email_public_key;
  std::optional<std::string> email_service;
  std::optional<std::string> email_template;
  std::filesystem::path outbox;  // defaults to the repository folder's path + ".outbox.jsonl"
  std::string public_url;        // defaults to http://HOST:PORT once the port is known
  std::vector<std::string> allowed_origins;  // beside the launcher's loopback origins
  int threads = 128;
  bool test_hooks = false;
  LimitSettings limits;  // --hosted-limits and the --limit-* options
};

struct ParsedCommandLine {
  std::optional<Options> options;  // set when the arguments are complete and valid
  bool help = false;               // --help was asked for
  std::string error;               // set when the arguments are not valid
};

// Reads the arguments; with --token-file the token is read from that file.
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

// An error text when `token` cannot be a token: empty, or holding anything but visible ASCII
// (so a placeholder with spaces, as in the committed local deployment, is refused).
std::string check_token(std::string_view token);

// An error text unless `origin` is a browser origin: http:// or https://, a host, an optional
// port, no path.
std::string check_origin(std::string_view origin);

std::string help_text();

// The outbox file the store uses when --outbox is not given: beside the repository folder.
std::filesystem::path default_outbox_path(const std::filesystem::path& repo);

}  // namespace plotnix::store
