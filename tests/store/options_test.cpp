#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "options.h"
#include "store_test_support.h"

using namespace plotnix::store;

namespace {

const std::vector<std::string> kRequired{"--repo", "/tmp/data", "--token", "t",
                                         "--owner", "o", "--name", "r"};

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
  EXPECT_EQ(o.public_url, "http://example.test:1");
  EXPECT_EQ(o.threads, 8);
  EXPECT_EQ(o.allowed_origins, (std::vector<std::string>{"https://chat.example", "http://[::1]:8080"}));
}

TEST(CommandLine, ReadsTheTokenFromItsFile) {
  TempFolder folder;
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder.path() / name, std::ios::binary) << text;
    return (folder.path() / name).string();
  };
  const std::vector<std::string> names{"--repo", "d", "--owner", "o", "--name", "r"};
  const auto with_file = [&](const std::string& file) {
    auto arguments = names;
    arguments.insert(arguments.end(), {"--token-file", file});
    return parse_command_line(arguments);
  };
  for (const auto& text : {"s3cret-Token_1\n", "s3cret-Token_1", "s3cret-Token_1\r\nignored"}) {
    const auto parsed = with_file(write("token", text));
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->token, "s3cret-Token_1");
  }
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
  const auto parsed = parse_command_line(kRequired);
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->host, "127.0.0.1");
  EXPECT_EQ(parsed.options->port, 0);
  EXPECT_EQ(parsed.options->inline_limit, 1048576u);
  EXPECT_FALSE(parsed.options->test_hooks);
  EXPECT_FALSE(parsed.options->email_service);
  EXPECT_EQ(parsed.options->outbox, "/tmp/data.outbox.jsonl");
  // A trailing separator still puts the outbox beside the folder, not inside it.
  EXPECT_EQ(default_outbox_path("/tmp/data/"), "/tmp/data.outbox.jsonl");
}

TEST(CommandLine, RefusesIncompleteOrInvalidArguments) {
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
  };
  for (const auto& arguments : cases) {
    const auto parsed = parse_command_line(arguments);
    EXPECT_FALSE(parsed.options) << arguments.back();
    EXPECT_FALSE(parsed.error.empty()) << arguments.back();
  }
}

TEST(CommandLine, HelpNeedsNoOtherOptionAndDocumentsEveryOption) {
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"--port", "1", "--help"}).help);
  const auto text = help_text();
  for (const char* option : {"--repo", "--port", "--host", "--token", "--owner", "--name",
                             "--inline-limit", "--email-public-key", "--email-service",
                             "--email-template", "--outbox", "--public-url", "--threads",
                             "--test-hooks", "--token-file", "--allow-origin", "--help"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}
