#pragma once
// The store's command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plotnix::store {

struct Options {
  std::filesystem::path repo;
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string token;
  std::string owner;
  std::string name;
  std::uint64_t inline_limit = 1024 * 1024;
  std::optional<std::string> email_public_key;
  std::optional<std::string> email_service;
  std::optional<std::string> email_template;
  std::filesystem::path outbox;  // defaults to the repository folder's path + ".outbox.jsonl"
  std::string public_url;        // defaults to http://HOST:PORT once the port is known
  int threads = 128;
  bool test_hooks = false;
};

struct ParsedCommandLine {
  std::optional<Options> options;  // set when the arguments are complete and valid
  bool help = false;               // --help was asked for
  std::string error;               // set when the arguments are not valid
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

std::string help_text();

// The outbox file the store uses when --outbox is not given: beside the repository folder.
std::filesystem::path default_outbox_path(const std::filesystem::path& repo);

}  // namespace plotnix::store
