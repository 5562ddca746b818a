/*
 * Checks parse_command_line, which turns an argument list into either a filled options value or an
 * error text, along with help_text and default_outbox_path. The cases start from the four required
 * options (repository folder, token, owner and name), add extra arguments, and inspect the parsed
 * options, the error or the help flag. They cover the --option value and --option=value forms,
 * reading the token from a file, the defaults, refusals of bad input, the hosted limits switch,
 * and a help text that names each option.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "options.h"
#include "store_test_support.h"

using namespace plotnix::store;

namespace {

// Smallest accepted list: --repo, --token, --owner and --name, each followed by its value.
const std::vector<std::string> kRequired{"--repo", "/tmp/data", "--token", "t",
                                         "--owner", "o", "--name", "r"};

// Returns a fresh copy with the extras appended after the required options, leaving kRequired
// untouched for the next case.
std::vector<std::string> with(std::vector<std::string> extra) {
  auto arguments = kRequired;
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

}  // namespace

TEST(CommandLine, ReadsEveryOptionInBothForms) {
  const auto parsed = parse_command_line(with(
      {"--port", "47615", "--host=0.0.0.0", "--inline-limit", "2048", "--email-public-key", "k",
       "--email-service=s", "--email-template", "tpl", "--outbox", "/tmp/box", "--test-hooks",
       "--public-url", "http://example.test:1/", "--threads", "8",
       "--allow-origin", "https://chat.example", "--allow-origin=http://[::1]:8080"}));
  ASSERT_TRUE(parsed.options) << parsed.error;
  const auto& o = *parsed.options;
  EXPECT_EQ(o.repo, "/tmp/data");
  EXPECT_EQ(o.token, "t");
  EXPECT_EQ(o.owner, "o");
  EXPECT_EQ(o.name, "r");
  EXPECT_EQ(o.port, 47615);
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.inline_limit, 2048u);
  EXPECT_EQ(o.email_public_key, "k");
  EXPECT_EQ(o.email_service, "s");
  EXPECT_EQ(o.email_template, "tpl");
  EXPECT_EQ(o.outbox, "/tmp/box");
  EXPECT_TRUE(o.test_hooks);
  // The trailing slash of --public-url is dropped.
  EXPECT_EQ(o.public_url, "http://example.test:1");
  EXPECT_EQ(o.threads, 8);
  // --allow-origin may repeat; each value is kept in the given order, and a bracketed IPv6 address
  // with a port is accepted.
  EXPECT_EQ(o.allowed_origins, (std::vector<std::string>{"https://chat.example", "http://[::1]:8080"}));
}

TEST(CommandLine, ReadsTheTokenFromItsFile) {
  TempFolder folder;
  const auto write = [&](const std::string& name, const std::string& text) {
    // Written in binary mode so \r\n stays as given, and the full path is returned for
    // --token-file.
    std::ofstream(folder.path() / name, std::ios::binary) << text;
    return (folder.path() / name).string();
  };
  const std::vector<std::string> names{"--repo", "d", "--owner", "o", "--name", "r"};
  const auto with_file = [&](const std::string& file) {
    auto arguments = names;
    arguments.insert(arguments.end(), {"--token-file", file});
    return parse_command_line(arguments);
  };
  // The token is the file's first line: a trailing \n or \r\n is cut off and anything after the
  // line break is ignored.
  for (const auto& text : {"s3cret-Token_1\n", "s3cret-Token_1", "s3cret-Token_1\r\nignored"}) {
    const auto parsed = with_file(write("token", text));
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->token, "s3cret-Token_1");
  }
  // Refused: a missing file, a file holding only a line break, placeholder text in angle brackets,
  // --token-file given together with --token, and tokens containing a space or a tab.
  const struct {
    std::vector<std::string> arguments;
  } refused[] = {
      {{"--token-file", (folder.path() / "absent").string()}},
      {{"--token-file", write("empty", "\n")}},
      {{"--token-file", write("placeholder", "<made by scripts/run.sh>")}},
      {{"--token-file", write("both", "abc"), "--token", "abc"}},
      {{"--token", "two words"}},
      {{"--token", "tab\there"}},
  };
  for (const auto& c : refused) {
    auto arguments = names;
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto parsed = parse_command_line(arguments);
    EXPECT_FALSE(parsed.options) << c.arguments.back();
    EXPECT_FALSE(parsed.error.empty());
    // A refused token is never repeated.
    EXPECT_EQ(parsed.error.find("two words"), std::string::npos);
  }
}

TEST(CommandLine, DefaultsAreLoopbackAnyPortAndAnOutboxBesideTheRepository) {
  // Only the four required options are given, so every other field shows its default.
  const auto parsed = parse_command_line(kRequired);
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->host, "127.0.0.1");
  EXPECT_EQ(parsed.options->port, 0);
  // 1048576 is 1024 times 1024, a one-mebibyte inline limit.
  EXPECT_EQ(parsed.options->inline_limit, 1048576u);
  EXPECT_FALSE(parsed.options->test_hooks);
  EXPECT_FALSE(parsed.options->email_service);
  EXPECT_FALSE(parsed.options->limits.enabled);
  // The default outbox is the repository folder's path with .outbox.jsonl appended, which places
  // it next to the folder.
  EXPECT_EQ(parsed.options->outbox, "/tmp/data.outbox.jsonl");
  // A trailing separator still puts the outbox beside the folder, not inside it.
  EXPECT_EQ(default_outbox_path("/tmp/data/"), "/tmp/data.outbox.jsonl");
}

TEST(CommandLine, RefusesIncompleteOrInvalidArguments) {
  // The first four lists each leave out one required option. Each of the rest adds one bad value:
  // a port beyond 65535 or with trailing letters, a negative inline limit, zero threads, an ftp
  // public URL, an origin that is a wildcard, null, ends in a slash or lacks a scheme, an unknown
  // option, an option without its value, a value given to the --hosted-limits switch, and limit
  // values that are zero, fractional, negative, words or empty. A points limit of 4 is refused,
  // though 5 is accepted in the next test.
  const std::vector<std::vector<std::string>> cases{
      {"--token", "t", "--owner", "o", "--name", "r"},
      {"--repo", "d", "--owner", "o", "--name", "r"},
      {"--repo", "d", "--token", "t", "--name", "r"},
      {"--repo", "d", "--token", "t", "--owner", "o"},
      with({"--port", "70000"}),
      with({"--port", "12x"}),
      with({"--inline-limit", "-1"}),
      with({"--threads", "0"}),
      with({"--public-url", "ftp://x"}),
      with({"--allow-origin", "*"}),
      with({"--allow-origin", "null"}),
      with({"--allow-origin", "https://chat.example/"}),
      with({"--allow-origin", "chat.example"}),
      with({"--bogus"}),
      with({"--port"}),
      with({"--hosted-limits=yes"}),
      with({"--limit-hour-seconds", "0"}),
      with({"--limit-minute-seconds", "1.5"}),
      with({"--limit-requests-per-hour", "0"}),
      with({"--limit-points-per-minute", "4"}),
      with({"--limit-concurrent", "-1"}),
      with({"--limit-writes-per-minute", "many"}),
      with({"--limit-writes-per-hour", ""}),
  };
  for (const auto& arguments : cases) {
    const auto parsed = parse_command_line(arguments);
    EXPECT_FALSE(parsed.options) << arguments.back();
    EXPECT_FALSE(parsed.error.empty()) << arguments.back();
  }
}

TEST(CommandLine, HostedLimitsAreOffUntilAskedForAndAnyLimitOptionAsksForThem) {
  // Without --hosted-limits or any --limit option, limits.enabled stays false, as the defaults
  // test shows; the bare switch turns the limits on with built-in values.
  auto parsed = parse_command_line(with({"--hosted-limits"}));
  ASSERT_TRUE(parsed.options) << parsed.error;
  const auto& defaults = parsed.options->limits;
  EXPECT_TRUE(defaults.enabled);
  EXPECT_EQ(defaults.hour, std::chrono::seconds(3600));
  EXPECT_EQ(defaults.minute, std::chrono::seconds(60));
  EXPECT_EQ(defaults.requests_per_hour, 5000u);
  EXPECT_EQ(defaults.points_per_minute, 900u);
  EXPECT_EQ(defaults.concurrent, 100u);
  EXPECT_EQ(defaults.writes_per_minute, 80u);
  EXPECT_EQ(defaults.writes_per_hour, 500u);

  // Each --limit option sets its own field, and the window lengths are read in whole seconds.
  parsed = parse_command_line(with({"--limit-hour-seconds", "600", "--limit-minute-seconds=2",
                                    "--limit-requests-per-hour", "7", "--limit-points-per-minute", "5",
                                    "--limit-concurrent", "3", "--limit-writes-per-minute", "2",
                                    "--limit-writes-per-hour", "4"}));
  ASSERT_TRUE(parsed.options) << parsed.error;
  const auto& scaled = parsed.options->limits;
  EXPECT_TRUE(scaled.enabled);
  EXPECT_EQ(scaled.hour, std::chrono::seconds(600));
  EXPECT_EQ(scaled.minute, std::chrono::seconds(2));
  EXPECT_EQ(scaled.requests_per_hour, 7u);
  EXPECT_EQ(scaled.points_per_minute, 5u);
  EXPECT_EQ(scaled.concurrent, 3u);
  EXPECT_EQ(scaled.writes_per_minute, 2u);
  EXPECT_EQ(scaled.writes_per_hour, 4u);
  // One limit option on its own, without --hosted-limits, is enough to turn the limits on.
  for (const char* option : {"--limit-concurrent", "--limit-hour-seconds"}) {
    const auto one = parse_command_line(with({option, "9"}));
    ASSERT_TRUE(one.options) << one.error;
    EXPECT_TRUE(one.options->limits.enabled) << option;
  }
}

TEST(CommandLine, HelpNeedsNoOtherOptionAndDocumentsEveryOption) {
  // --help is honoured wherever it appears, even when the required options are missing.
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"--port", "1", "--help"}).help);
  // Every accepted option, including --help itself, must be named in help_text.
  const auto text = help_text();
  for (const char* option : {"--repo", "--port", "--host", "--token", "--owner", "--name",
                             "--inline-limit", "--email-public-key", "--email-service",
                             "--email-template", "--outbox", "--public-url", "--threads",
                             "--test-hooks", "--token-file", "--allow-origin", "--help",
                             "--hosted-limits", "--limit-hour-seconds", "--limit-minute-seconds",
                             "--limit-requests-per-hour", "--limit-points-per-minute",
                             "--limit-concurrent", "--limit-writes-per-minute",
                             "--limit-writes-per-hour"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}
