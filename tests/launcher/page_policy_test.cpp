// The page's Content-Security-Policy as the launcher builds it from settings: the origins of
// the contents API and the mail service, images from the raw-file host only, and settings whose
// addresses would change the policy refused.
#include "page_policy.h"

#include <gtest/gtest.h>

#include <variant>

#include "settings_fixture.h"
#include "settings_problem_printer.h"

namespace plotnix {
namespace {

using testing_support::settingsJsonWith;

// Runs the JSON through checkSettings and builds the policy. A refusal is reported as a test
// failure with the first problem's log text and yields an empty string, so the caller's comparison
// fails as well.
std::string policyOf(const std::string& json) {
  const auto check = checkSettings(json);
  const auto* settings = std::get_if<Settings>(&check);
  if (settings == nullptr) {
    ADD_FAILURE() << "refused: " << std::get<std::vector<SettingsProblem>>(check).front().logText();
    return {};
  }
  return pagePolicy(*settings);
}

// The sources of one directive, as written after its name.
std::string sourcesOf(const std::string& policy, const std::string& directive) {
  // Finds the first place where the name is followed by a space; an absent directive gives an
  // empty string.
  const auto start = policy.find(directive + " ");
  if (start == std::string::npos) return "";
  // For "img-src 'self' data:; object-src 'none'" and "img-src", start is 0 and from is 8, so
  // "'self' data:" is returned. The last directive has no ';' and runs to the end.
  const auto from = start + directive.size() + 1;
  const auto end = policy.find(';', from);
  return policy.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

TEST(PagePolicy, OnlyOwnScriptsAndStylesAndConnectionsToTheDeploymentsServices) {
  EXPECT_EQ(policyOf(settingsJsonWith({{"GITHUB_API_ROOT", R"("https://api.github.com")"},
                                       {"EMAILJS_ORIGIN", R"("https://api.emailjs.com")"},
                                       {"GITHUB_RAW_ROOT", R"("https://raw.githubusercontent.com")"}})),
            "default-src 'none'; script-src 'self'; style-src 'self'; "
            "connect-src https://api.github.com https://api.emailjs.com; "
            "img-src 'self' data: https://raw.githubusercontent.com; "
            "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

TEST(PagePolicy, ConnectionsGoToTheOriginsOfTheSettings) {
  // Each case pairs changes to the fixture settings with the expected connect-src sources: the API
  // origin first, then the mail origin, and an origin equal to the first is listed once. The third
  // case shows the normalizing: the scheme and host are lowercased, "0443" becomes 443, and the
  // path is dropped.
  const std::pair<testing_support::SettingsChanges, std::string> cases[] = {
      // The committed local deployment: one store answers both.
      {{}, "http://127.0.0.1:47615"},
      // No mail origin, empty or absent: the mail library's own.
      {{{"EMAILJS_ORIGIN", R"("")"}}, "http://127.0.0.1:47615 https://api.emailjs.com"},
      {{{"EMAILJS_ORIGIN", std::nullopt}}, "http://127.0.0.1:47615 https://api.emailjs.com"},
      // Only scheme, host and port, as the browser compares them.
      {{{"GITHUB_API_ROOT", R"("HTTPS://API.Example.COM:0443/api/v3/")"}, {"EMAILJS_ORIGIN", R"("http://[::1]:8080/mail")"}},
       "https://api.example.com:443 http://[::1]:8080"},
  };
  for (const auto& [changes, sources] : cases) {
    const auto json = settingsJsonWith(changes);
    SCOPED_TRACE(json);
    EXPECT_EQ(sourcesOf(policyOf(json), "connect-src"), sources);
  }
}

TEST(PagePolicy, ImagesComeOnlyFromTheRawFileHost) {
  // The raw root's path is dropped, and an explicit port is kept even when it is the scheme's
  // default, as 443 shows.
  const std::pair<std::string, std::string> cases[] = {
      {R"("http://127.0.0.1:47615/raw")", "'self' data: http://127.0.0.1:47615"},
      {R"("HTTPS://Raw.Example.COM:443/files/")", "'self' data: https://raw.example.com:443"},
  };
  for (const auto& [raw, sources] : cases) {
    SCOPED_TRACE(raw);
    const auto policy = policyOf(settingsJsonWith({{"GITHUB_RAW_ROOT", raw}}));
    EXPECT_EQ(sourcesOf(policy, "img-src"), sources);
    EXPECT_EQ(policy.find("media-src"), std::string::npos) << "media falls back to default-src 'none'";
  }
}

TEST(PagePolicy, RefusesAddressesThatAreNotPlainWebAddresses) {
  // Each value either carries text that could add a source, directive or separator to the policy,
  // or is not an http(s) origin with a plain host and a port that is present and nonzero. Each is
  // refused with exactly one NotAddress problem naming the setting.
  const std::pair<const char*, const char*> refused[] = {
      {"GITHUB_API_ROOT", R"("https://api.github.com; script-src 'unsafe-inline'")"},
      {"GITHUB_API_ROOT", R"("https://api.github.com 'unsafe-eval'")"},
      {"GITHUB_API_ROOT", R"("https://a.example,https://b.example")"},
      {"EMAILJS_ORIGIN", R"("https://mail.example/\tx")"},
      {"GITHUB_RAW_ROOT", R"("https://raw.example http:")"},
      {"GITHUB_RAW_ROOT", R"("data:")"},
      {"GITHUB_RAW_ROOT", R"("line 1\nline 2")"},
      {"GITHUB_API_ROOT", R"x("javascript:alert(1)")x"},
      {"GITHUB_API_ROOT", R"("ftp://api.github.com")"},
      {"GITHUB_API_ROOT", R"("https://user@api.github.com")"},
      {"GITHUB_API_ROOT", R"("https://api.github.com:99999")"},
      {"GITHUB_API_ROOT", R"("https://api.github.com:0")"},
      {"GITHUB_API_ROOT", R"("https://api.github.com:")"},
      {"GITHUB_API_ROOT", R"("https://*.github.com")"},
      {"GITHUB_API_ROOT", R"("https://-api.github.com")"},
      {"GITHUB_API_ROOT", R"("https://api..github.com")"},
      {"GITHUB_API_ROOT", R"("https://[::1")"},
      {"GITHUB_API_ROOT", R"("https://")"},
  };
  for (const auto& [name, value] : refused) {
    SCOPED_TRACE(value);
    const auto check = checkSettings(settingsJsonWith({{name, value}}));
    // ASSERT stops the test at the first accepted value, since the std::get below would throw on a
    // Settings.
    ASSERT_TRUE(std::holds_alternative<std::vector<SettingsProblem>>(check));
    EXPECT_EQ(std::get<std::vector<SettingsProblem>>(check),
              (std::vector<SettingsProblem>{{SettingsProblem::Kind::NotAddress, name, {}}}));
  }
}

TEST(PagePolicy, TheSetupPageGetsItsStyleSheetAndNothingElse) {
  // This policy takes no settings, and it allows no scripts and no connections.
  EXPECT_EQ(setupPagePolicy(),
            "default-src 'none'; style-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
            "frame-ancestors 'none'");
}

}  // namespace
}  // namespace plotnix
