#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "origins.h"

using namespace plotnix::store;

TEST(Origins, OnlyTheLauncherAndNamedOriginsAreAllowed) {
  const OriginRules rules({"https://chat.example", "http://[::1]:8080"});
  const struct {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:48080", true},   {"http://localhost:1", true},
      {"http://LOCALHOST:65535", true},   {"http://127.0.0.1", true},
      {"https://chat.example", true},     {"HTTPS://CHAT.EXAMPLE", true},
      {"http://[::1]:8080", true},
      {"http://127.0.0.1:0", false},      {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:80a", false},    {"http://127.0.0.1.evil.test", false},
      {"http://localhost.evil.test:80", false}, {"https://127.0.0.1:48080", false},
      {"http://127.0.0.2:48080", false},  {"null", false},
      {"", false},                        {"https://chat.example:443", false},
      {"https://chat.example.evil", false}, {"http://evil.test", false},
      {"http://127.0.0.1:48080/", false},
  };
  // Matching is exact apart from case: spelling out the default port 443, adding a trailing slash
  // or appending a domain suffix all fail.
  for (const auto& c : cases) EXPECT_EQ(rules.allows(c.origin), c.allowed) << c.origin;
}

TEST(Origins, HostsAreTheListeningAddressLocalhostAndThePublicAddress) {
  const struct {
    HostRules rules;
    std::vector<std::pair<const char*, bool>> hosts;
  } cases[] = {
      {HostRules("127.0.0.1", 47615, ""),
       {{"127.0.0.1:47615", true}, {"localhost:47615", true}, {"LocalHost:47615", true},
        {"127.0.0.1:47616", false}, {"127.0.0.1", false}, {"evil.test:47615", false},
        {"", false}, {"127.0.0.1:47615 ", false}}},
      {HostRules("0.0.0.0", 9000, "https://chat.example/store"),
       {{"127.0.0.1:9000", true}, {"chat.example", true}, {"chat.example:443", true},
        {"CHAT.example", true}, {"chat.example:9000", false}, {"0.0.0.0:9000", false}}},
      {HostRules("::", 9000, "http://[fd00::1]:8080"),
       {{"[::1]:9000", true}, {"[fd00::1]:8080", true}, {"[fd00::1]", false}}},
  };
  for (const auto& c : cases) {
    for (const auto& [host, allowed] : c.hosts) EXPECT_EQ(c.rules.allows(host), allowed) << host;
  }
}
