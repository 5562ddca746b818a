/*
 * Turns the command-line words into Options. Each option that takes a value maps to a setter,
 * which writes one field and returns an error text, empty when the value is accepted.
 * parse_command_line walks the words, splits --name=value, handles the flag-only options itself,
 * and stops at the first error or at --help. After the loop, check_required demands the
 * repository, a token from exactly one source (checked for visible ASCII only), the owner and the
 * name, and the outbox falls back to a path beside the repository.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "origins.h"

namespace plotnix::store {
namespace {

// Succeeds only when the whole text is a number within [min, max]: "8080x" fails because parsing
// stops at the x, " 80" and "+80" fail, and "-1" fails for an unsigned type. On failure `out`
// keeps its earlier value.
template <typename Number>
bool parse_number(const std::string& text, Number& out, Number min, Number max) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return false;
  out = value;
  return true;
}

using Setter = std::function<std::string(Options&, const std::string&)>;  // "" when accepted

// The token file's first line; a missing line end is fine.
std::string read_token_file(const std::filesystem::path& file, std::string& error) {
  // A file that cannot be opened leaves the stream failed without eof set, which is reported as
  // unreadable. An empty but readable file gives an empty text, which settle_token then refuses.
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = "--token-file " + file.string() + " cannot be read";
    return {};
  }
  // With no line end, find_first_of gives npos, which min turns into size, so nothing is erased;
  // "abc\r\nxyz" keeps "abc".
  text.erase(std::min(text.find_first_of("\r\n"), text.size()));
  return text;
}

// Upper bound for every --limit-* count, so the budgets stay far below the range of uint64_t.
constexpr std::uint64_t kLargestBudget = 1'000'000'000'000;
// One week, 604800 seconds, is the longest window either --limit-*-seconds option accepts.
constexpr std::int64_t kLongestWindowSeconds = 7 * 24 * 3600;

// A --limit-* option: sets one budget or window length and turns the limits on.
Setter limit_count(std::uint64_t LimitSettings::*budget, std::uint64_t min, const std::string& name) {
  // Captures the member pointer, minimum and name by copy, so the setter still works after this
  // call returns. The limits are switched on only when the value parses.
  return [=](Options& o, const std::string& v) {
    if (!parse_number(v, o.limits.*budget, min, kLargestBudget))
      return name + " needs a whole number from " + std::to_string(min);
    o.limits.enabled = true;
    return std::string();
  };
}

// Parsed as whole seconds in a signed integer, then stored as a duration, so 0 and negative
// lengths are refused.
Setter limit_seconds(std::chrono::seconds LimitSettings::*window, const std::string& name) {
  return [=](Options& o, const std::string& v) {
    std::int64_t seconds = 0;
    if (!parse_number<std::int64_t>(v, seconds, 1, kLongestWindowSeconds))
      return name + " needs a number of seconds from 1 to " + std::to_string(kLongestWindowSeconds);
    o.limits.*window = std::chrono::seconds(seconds);
    o.limits.enabled = true;
    return std::string();
  };
}

// Built once on the first call and shared by every later call. Lookup needs the exact option name,
// after any "=value" has been cut off.
const std::map<std::string, Setter>& value_options() {
  static const std::map<std::string, Setter> setters{
      {"--repo", [](Options& o, const std::string& v) { o.repo = v; return std::string(); }},
      {"--host", [](Options& o, const std::string& v) { o.host = v; return std::string(); }},
      {"--port",
       [](Options& o, const std::string& v) {
         // The template type is deduced as int from o.port and the literals. 0 is allowed here,
         // unlike the ports in origins, and asks for a free port.
         return parse_number(v, o.port, 0, 65535) ? "" : "--port needs a number from 0 to 65535";
       }},
      {"--token", [](Options& o, const std::string& v) { o.token = v; return std::string(); }},
      {"--token-file",
       [](Options& o, const std::string& v) { o.token_file = v; return std::string(); }},
      {"--allow-origin",
       [](Options& o, const std::string& v) {
         // The origin is stored only when it is valid, and each repetition appends another one;
         // repeated values are kept twice.
         auto error = check_origin(v);
         if (error.empty()) o.allowed_origins.push_back(v);
         return error;
       }},
      {"--owner", [](Options& o, const std::string& v) { o.owner = v; return std::string(); }},
      {"--name", [](Options& o, const std::string& v) { o.name = v; return std::string(); }},
      {"--inline-limit",
       [](Options& o, const std::string& v) {
         // The type is named explicitly because the literal 0 is an int and would conflict with
         // uint64_t when the template type is deduced.
         return parse_number<std::uint64_t>(v, o.inline_limit, 0, UINT64_MAX)
                    ? ""
                    : "--inline-limit needs a number of bytes";
       }},
      {"--email-public-key",
       [](Options& o, const std::string& v) { o.email_public_key = v; return std::string(); }},
      {"--email-service",
       [](Options& o, const std::string& v) { o.email_service = v; return std::string(); }},
      {"--email-template",
       [](Options& o, const std::string& v) { o.email_template = v; return std::string(); }},
      {"--outbox", [](Options& o, const std::string& v) { o.outbox = v; return std::string(); }},
      {"--public-url",
       [](Options& o, const std::string& v) {
         o.public_url = v;
         while (!o.public_url.empty() && o.public_url.back() == '/') o.public_url.pop_back();
         return o.public_url.rfind("http://", 0) == 0 || o.public_url.rfind("https://", 0) == 0
                    ? ""
                    : "--public-url needs an http:// or https:// address";
       }},
      {"--limit-hour-seconds", limit_seconds(&LimitSettings::hour, "--limit-hour-seconds")},
      {"--limit-minute-seconds", limit_seconds(&LimitSettings::minute, "--limit-minute-seconds")},
      {"--limit-requests-per-hour",
       limit_count(&LimitSettings::requests_per_hour, 1, "--limit-requests-per-hour")},
      // A write costs 5 points: a smaller budget would refuse every write.
      {"--limit-points-per-minute",
       limit_count(&LimitSettings::points_per_minute, 5, "--limit-points-per-minute")},
      {"--limit-concurrent", limit_count(&LimitSettings::concurrent, 1, "--limit-concurrent")},
      {"--limit-writes-per-minute",
       limit_count(&LimitSettings::writes_per_minute, 1, "--limit-writes-per-minute")},
      {"--limit-writes-per-hour",
       limit_count(&LimitSettings::writes_per_hour, 1, "--limit-writes-per-hour")},
      {"--threads",
       [](Options& o, const std::string& v) {
         // Threads serve one connection each, so the 1 to 1024 range also bounds how many
         // connections are open at once.
         return parse_number(v, o.threads, 1, 1024) ? "" : "--threads needs a number from 1 to 1024";
       }},
  };
  return setters;
}

// Fills in the token from --token-file and checks that exactly one source named it.
std::string settle_token(Options& options) {
  // Runs only after every word has been read, so the conflict between --token and --token-file is
  // caught whatever order they came in.
  if (!options.token_file.empty()) {
    if (!options.token.empty()) return "give either --token or --token-file, not both";
    std::string error;
    options.token = read_token_file(options.token_file, error);
    if (!error.empty()) return error;
    if (options.token.empty()) return "--token-file " + options.token_file.string() + " holds no token";
  }
  // Reached when neither option was given, or when --token was given empty.
  if (options.token.empty()) return "--token or --token-file is required";
  return check_token(options.token);
}

// Reports only the first missing item, in this order: repository, token, owner, name.
std::string check_required(Options& options) {
  if (options.repo.empty()) return "--repo is required";
  if (auto error = settle_token(options); !error.empty()) return error;
  if (options.owner.empty()) return "--owner is required";
  if (options.name.empty()) return "--name is required";
  return {};
}

}  // namespace

std::string check_token(std::string_view token) {
  if (token.empty()) return "the token is empty";
  // c > ' ' refuses spaces and control characters, and < 0x7F refuses DEL. Bytes above 127 fail
  // one of the two tests whether char is signed or unsigned.
  const bool visible = std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7F; });
  // Never quoted: the message must not repeat the token.
  return visible ? "" : "the token holds spaces or characters other than visible ASCII";
}

std::string check_origin(std::string_view origin) {
  return is_browser_origin(origin) ? "" : "--allow-origin needs an origin such as https://chat.example:8443";
}

// The suffix is appended to the folder's own name rather than added as a path component, so
// "/srv/repo" gives "/srv/repo.outbox.jsonl".
std::filesystem::path default_outbox_path(const std::filesystem::path& repo) {
  auto folder = repo.lexically_normal();
  // lexically_normal keeps a trailing separator, so "data/" has an empty filename, and the parent
  // path gives "data" and then "data.outbox.jsonl".
  if (!folder.has_filename()) folder = folder.parent_path();  // "data/" names the folder "data"
  folder += ".outbox.jsonl";
  return folder;
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    // Only words that begin with "--" and hold an '=' are split, at the first '='. "--port=8080"
    // becomes "--port" with the value "8080", while "-h=x" stays whole and is reported as unknown.
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // Returns at once, so the words after --help are not checked, but an error in an earlier word
    // has already been returned.
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      return parsed;
    }
    // "--test-hooks=1" carries a value, so it skips this branch, is not found in the setter map,
    // and is reported as an unknown option.
    if (name == "--test-hooks" && !value) {
      options.test_hooks = true;
      continue;
    }
    if (name == "--hosted-limits" && !value) {
      options.limits.enabled = true;
      continue;
    }
    const auto setter = value_options().find(name);
    if (setter == value_options().end()) {
      parsed.error = "unknown option " + name;
      return parsed;
    }
    // The next word is taken as the value even when it looks like an option: "--repo --port" sets
    // the repository to "--port".
    if (!value) {
      if (i + 1 >= arguments.size()) {
        parsed.error = name + " needs a value";
        return parsed;
      }
      value = arguments[++i];
    }
    if (auto error = setter->second(options, *value); !error.empty()) {
      parsed.error = std::move(error);
      return parsed;
    }
  }
  // The required options are checked only after every word has been applied, so they may appear in
  // any order.
  if (auto error = check_required(options); !error.empty()) {
    parsed.error = std::move(error);
    return parsed;
  }
  // The default is derived from the final --repo, whatever order --repo and --outbox came in.
  if (options.outbox.empty()) options.outbox = default_outbox_path(options.repo);
  parsed.options = std::move(options);
  return parsed;
}

// The text is fixed, so changing a default or adding an option in value_options also needs an edit
// here.
std::string help_text() {
  return R"(Usage: plotnix-store --repo DIR (--token-file FILE | --token T) --owner O --name R [options]

Serves the repository-contents API (file reads and writes, blobs, raw files) over a git
repository on this machine, and a mail outbox in place of the e-mail service.

Required:
  --repo DIR              git repository folder; created as a bare repository with the
                          default branch main when missing or empty
  --token-file FILE       file whose first line is the access token every API request and
                          test hook must carry ("Authorization: Bearer T" or
                          "Authorization: token T"); visible ASCII only
  --token T               the token itself (other local users can read it in the process
                          list: prefer --token-file)
  --owner O               repository owner the addresses must name
  --name R                repository name the addresses must name

Options:
  --host H                address to listen on (default 127.0.0.1, loopback only)
  --port N                port to listen on; 0 picks a free one (default 0)
  --public-url URL        address used in the answers' links (default http://HOST:PORT);
                          its host is accepted in the Host header beside HOST:PORT and
                          localhost:PORT
  --allow-origin ORIGIN   a browser origin (https://chat.example) whose pages may call the
                          store, beside http://127.0.0.1:PORT and http://localhost:PORT of
                          any port; may be repeated. Requests from other origins get 403
  --inline-limit BYTES    files larger than this come back with empty content and encoding
                          "none" (default 1048576)
  --email-public-key K    public key the mail endpoint accepts (any when not given)
  --email-service S       service identifier the mail endpoint accepts (any when not given)
  --email-template T      template identifier the mail endpoint accepts (any when not given)
  --outbox FILE           file the mails are appended to, one JSON line each
                          (default: the repository folder's path + ".outbox.jsonl")
  --threads N             worker threads, one per open connection (default 128)
  --test-hooks            enable /__test/faults, /__test/requests, /__test/outbox,
                          /__test/limits and /__test/reset, which need the token too (for
                          tests only; without the flag they answer 404)
  --help                  show this text

Hosted limits (off by default; any --limit-* option turns them on):
  --hosted-limits         enforce the hosted service's limits on the token: an hourly
                          budget of requests (a 304 to a conditional read is free), points
                          per minute (a GET or HEAD 1, a 304 too; a PUT 5), requests served
                          at once, and writes per minute and per hour. Refusals are 403 with
                          a JSON message (retry-after for all but the hourly budget); API
                          answers carry x-ratelimit-limit, -remaining, -used, -reset and
                          -resource. Raw files, mails and test hooks are never limited
  --limit-hour-seconds S  length of the hourly window (default 3600)
  --limit-minute-seconds S
                          length of the minute window (default 60)
  --limit-requests-per-hour N
                          requests per hourly window (default 5000)
  --limit-points-per-minute N
                          points per minute window, at least 5 (default 900)
  --limit-concurrent N    requests served at once (default 100)
  --limit-writes-per-minute N
                          writes per minute window (default 80)
  --limit-writes-per-hour N
                          writes per hourly window (default 500)

Once listening it prints one line "listening on http://HOST:PORT" on standard output.
Each mail prints one line "mail to ADDRESS: code CODE" on standard output.
Values may also be given as --option=value.
)";
}

}  // namespace plotnix::store
