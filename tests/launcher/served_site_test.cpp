// What is served for the settings in effect: the client with its settings block filled and its
// policy, or the setup page with the client's style sheet and nothing of the client.
#include "served_site.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_system.h"
#include "page_policy.h"
#include "settings_fixture.h"

namespace plotnix {
namespace {

using namespace testing_support;

// An index with an empty settings block right after <head>, so the first test can cut the served
// block out by the fixed lengths of what comes before and after it.
constexpr unsigned char kIndex[] =
    "<!DOCTYPE html><head><script type=\"application/json\" id=\"settings\">{}</script></head><body></body>";
constexpr unsigned char kStyle[] = "body{}";
constexpr unsigned char kScript[] = "import './x.js';";
// Three files: the client's page, its style sheet and its script, and the setup page keeps only
// the style sheet. Each size is sizeof minus 1, so the string literal's closing NUL is never
// served.
constexpr SiteFile kTree[] = {
    {"css/page.css", kStyle, sizeof kStyle - 1},
    {"index.html", kIndex, sizeof kIndex - 1},
    {"js/main.js", kScript, sizeof kScript - 1},
};

// Runs findSettings over a FakeSystem holding only the given files at two paths. The first path
// holds <, & and >, so the setup-page tests can check that paths come out HTML-escaped. An empty
// map gives the nothing-found outcome.
SettingsOutcome outcomeFor(const std::map<std::string, FileRead>& files) {
  FakeSystem system;
  system.files = files;
  return findSettings(system, {R"(C:\Plotnix <&>\config.json)", R"(C:\Users\ola\AppData\Roaming\Plotnix\config.json)"},
                      std::nullopt);
}

// The lookup of "/" is used without a check, so every site these tests build must serve a page
// there.
std::string servedPage(const Site& site) { return std::string(findSiteFile(site.files, "/")->bytes()); }

TEST(ServedSite, TheClientWithItsSettingsBlockFilledAndItsPolicy) {
  // An owner whose text would close the script element or open an HTML comment if the settings
  // were copied into the page byte for byte.
  const auto json = settingsJsonWith({{"GITHUB_OWNER", R"("</script><script>alert(1)</script> <!-- \u003c")"}});
  const ServedSite served(kTree, outcomeFor({{R"(C:\Plotnix <&>\config.json)", readable(json)}}));
  const auto site = served.site();
  EXPECT_FALSE(served.isSetupPage());
  ASSERT_EQ(site.files.size(), 3u);
  const auto page = servedPage(site);
  const std::string start = R"(<script type="application/json" id="settings">)";
  ASSERT_TRUE(page.starts_with("<!DOCTYPE html><head>" + start)) << page;
  ASSERT_TRUE(page.ends_with("</script></head><body></body>")) << page;
  // Cuts out the block. The prefix "<!DOCTYPE html><head>" is 21 bytes and the suffix
  // "</script></head><body></body>" is 29, so what is left is the text between the opening tag and
  // the closing script tag.
  const auto block = page.substr(21 + start.size(), page.size() - 21 - start.size() - 29);
  EXPECT_EQ(block.find('<'), std::string::npos) << "nothing in the block can end it: " << block;
  // However the block is written, it must parse to the same JSON, so the owner's text reaches the
  // client unchanged.
  EXPECT_EQ(nlohmann::json::parse(block), nlohmann::json::parse(json));
  EXPECT_NE(std::string(site.pagePolicy).find("connect-src http://127.0.0.1:47615;"), std::string::npos);
  EXPECT_EQ(findSiteFile(site.files, "/js/main.js")->bytes(), "import './x.js';");
}

TEST(ServedSite, TheSetupPageSaysWhatIsWrongWithoutAValueAndServesNothingOfTheClient) {
  // Two faults at once: an address that is not http, and a missing setting. The address holds the
  // word secret, so the later absence check shows that no value reached the page.
  const auto json = settingsJsonWith({{"GITHUB_API_ROOT", R"("ftp://secret-api")"}, {"SECRET_KEY", std::nullopt}});
  const ServedSite served(kTree, outcomeFor({{R"(C:\Plotnix <&>\config.json)", readable(json)}}));
  const auto site = served.site();
  EXPECT_TRUE(served.isSetupPage());
  EXPECT_EQ(site.pagePolicy, setupPagePolicy());
  EXPECT_TRUE(findSiteFile(site.files, "/css/page.css"));
  EXPECT_FALSE(findSiteFile(site.files, "/js/main.js"));
  const auto page = servedPage(site);
  for (const auto* text : {"<html lang=\"pl\">", R"(Odczytany plik: <b>C:\Plotnix &lt;&amp;&gt;\config.json</b>)",
                           "<li>Ustawienie GITHUB_API_ROOT nie jest zwykłym adresem http:// ani https://.</li>",
                           "<li>Brak ustawienia SECRET_KEY.</li>", "\"GITHUB_TOKEN\": \"…\"",
                           R"(<b>C:\Users\ola\AppData\Roaming\Plotnix\config.json</b>)", "<link rel=\"stylesheet\" href=\"css/page.css\">"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  // The search is case-sensitive, so the setting name SECRET_KEY does not trip the first word. The
  // word "settings" being absent means the page has no settings block at all.
  for (const auto* text : {"secret", "<script", "settings"}) EXPECT_EQ(page.find(text), std::string::npos) << text;
}

TEST(ServedSite, TheSetupPageWhenNothingWasFoundListsWhereItLooked) {
  const ServedSite served(kTree, outcomeFor({}));
  const auto page = servedPage(served.site());
  for (const auto* text : {"Program nie znalazł pliku config.json ani ustawień wbudowanych.",
                           "<li>Nie znaleziono pliku config.json.</li>",
                           R"(<li>obok programu (wersja przenośna): <b>C:\Plotnix &lt;&amp;&gt;\config.json</b></li>)"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}

TEST(ServedSite, APageWithoutASettingsBlockIsAnError) {
  constexpr unsigned char page[] = "<!DOCTYPE html>";
  const SiteFile tree[] = {{"index.html", page, sizeof page - 1}};
  EXPECT_THROW(ServedSite(tree, outcomeFor({{R"(C:\Plotnix <&>\config.json)", readable(settingsJsonWith())}})),
               std::runtime_error);
}

}  // namespace
}  // namespace plotnix
