// The rules a settings file must meet, on files of every kind of wrong: each refusal names the
// settings at fault and never a value.
#include "settings_rules.h"

#include <gtest/gtest.h>

#include <variant>

#include "settings_fixture.h"
#include "settings_problem_printer.h"

namespace plotnix {
namespace {

using testing_support::settingsJsonWith;
using Kind = SettingsProblem::Kind;
using Problems = std::vector<SettingsProblem>;

// A check that yields Settings gives an empty list, so Problems{} below means the file was
// accepted.
Problems problemsOf(std::string_view bytes) {
  const auto check = checkSettings(bytes);
  if (const auto* problems = std::get_if<Problems>(&check)) return *problems;
  return {};
}

TEST(SettingsRules, AcceptsTheSettingsWithTheirTextAsGiven) {
  const auto json = settingsJsonWith({{"GITHUB_OWNER", R"("wła\u015bciciel </script> \"żółw\"")"}});
  // The same settings as written, after a UTF-8 byte-order mark, and between blank lines: each
  // must be accepted alike.
  for (const auto& bytes : {json, "\xEF\xBB\xBF" + json, "\r\n  " + json + "\n\n"}) {
    const auto check = checkSettings(bytes);
    // The streamed text is evaluated only when the assertion fails, and then it shows the first
    // refusal.
    ASSERT_TRUE(std::holds_alternative<Settings>(check)) << problemsOf(bytes).front().logText();
    const auto& settings = std::get<Settings>(check);
    EXPECT_EQ(settings.text, json.substr(0, json.size() - 1)) << "no byte-order mark, no surrounding blanks";
    EXPECT_EQ(settings.value("GITHUB_OWNER"), "właściciel </script> \"żółw\"");
    EXPECT_EQ(settings.value("GITHUB_TOKEN"), "secret-token-value");
  }
  // The mail origin may be empty or absent.
  EXPECT_EQ(problemsOf(settingsJsonWith({{"EMAILJS_ORIGIN", R"("")"}})), Problems{});
  EXPECT_EQ(problemsOf(settingsJsonWith({{"EMAILJS_ORIGIN", std::nullopt}})), Problems{});
}

TEST(SettingsRules, RefusesFilesThatAreNotOneJsonObjectOfUtf8Text) {
  const std::pair<std::string, SettingsProblem> cases[] = {
      {std::string(kMaxSettingsBytes + 1, ' '), {Kind::TooLarge, {}, {}}},
      {settingsJsonWith({{"GITHUB_OWNER", "\"\xC5\""}}), {Kind::NotUtf8, {}, {}}},
      {settingsJsonWith({{"GITHUB_OWNER", "\"\xC0\xAF\""}}), {Kind::NotUtf8, {}, {}}},     // overlong "/"
      {settingsJsonWith({{"GITHUB_OWNER", "\"\xED\xA0\x80\""}}), {Kind::NotUtf8, {}, {}}}, // a surrogate
      // What an editor's "Unicode" saves: UTF-16 with its byte-order mark.
      {std::string("\xFF\xFE{\0}\0", 6), {Kind::NotUtf8, {}, {}}},
      {"", {Kind::NotJson, {}, "1"}},
      {"{\n  \"GITHUB_TOKEN\": \"t\",\n}\n", {Kind::NotJson, {}, "3"}},
      {settingsJsonWith() + "{}", {Kind::NotJson, {}, "13"}},
      {"// comment\n{}", {Kind::NotJson, {}, "1"}},
      {"[]", {Kind::NotAnObject, {}, {}}},
      // Any exponent is JSON; one beyond a double cannot be read, and is no text either.
      {settingsJsonWith({{"SECRET_KEY", "1e400"}}), {Kind::HugeNumber, {}, {}}},
      {R"("GITHUB_TOKEN")", {Kind::NotAnObject, {}, {}}},
      {std::string(20000, '[') + std::string(20000, ']'), {Kind::NotAnObject, {}, {}}},
  };
  // Each file must give exactly one problem. Deep nesting is read through and refused as not an
  // object rather than as not JSON.
  for (const auto& [bytes, problem] : cases) {
    SCOPED_TRACE(bytes.substr(0, 60));
    EXPECT_EQ(problemsOf(bytes), Problems{problem});
  }
  // Exactly the limit is still read.
  const auto json = settingsJsonWith();
  // Spaces pad the valid settings to exactly kMaxSettingsBytes, one byte fewer than the too-large
  // case.
  EXPECT_EQ(problemsOf(json + std::string(kMaxSettingsBytes - json.size(), ' ')), Problems{});
}

TEST(SettingsRules, NamesEverySettingAtFaultAtOnce) {
  const auto json = settingsJsonWith({{"GITHUB_TOKEN", std::nullopt},
                                      {"GITHUB_OWNER", R"("")"},
                                      {"SECRET_KEY", "34"},
                                      {"EMAILJS_PUBLIC_KEY", "null"},
                                      {"EMAILJS_SERVICE_ID", R"(["service"])"},
                                      {"EMAILJS_TEMPLATE_ID", R"({"id": "t"})"},
                                      {"EMAILJS_ORIGIN", "true"},
                                      {"GITHUB_API_ROOT", R"("api.github.com")"},
                                      {"github_repo", R"("x")"}});
  // Unknown names come first, then the known settings in a fixed order that is not the file's,
  // which the fixture sorts with the EMAILJS_ ones first. Names match by case, so github_repo is
  // unknown. Null, a number, an array, an object and true each count as not text.
  EXPECT_EQ(problemsOf(json), (Problems{
                                  {Kind::Unknown, "github_repo", {}},
                                  {Kind::Missing, "GITHUB_TOKEN", {}},
                                  {Kind::Empty, "GITHUB_OWNER", {}},
                                  {Kind::NotAddress, "GITHUB_API_ROOT", {}},
                                  {Kind::NotText, "SECRET_KEY", {}},
                                  {Kind::NotText, "EMAILJS_PUBLIC_KEY", {}},
                                  {Kind::NotText, "EMAILJS_SERVICE_ID", {}},
                                  {Kind::NotText, "EMAILJS_TEMPLATE_ID", {}},
                                  {Kind::NotText, "EMAILJS_ORIGIN", {}},
                              }));
}

TEST(SettingsRules, RefusesASettingGivenTwiceEvenWhenTheLastIsValid) {
  // Puts a first GITHUB_TOKEN in front of the fixture's object without its opening brace, so the
  // token appears twice; only the repetition is reported.
  const auto json = R"({"GITHUB_TOKEN": "first-secret", )" + settingsJsonWith().substr(1);
  EXPECT_EQ(problemsOf(json), (Problems{{Kind::Duplicate, "GITHUB_TOKEN", {}}}));
}

TEST(SettingsRules, ShowsNamesFromTheFileOnlyAsShortPrintableText) {
  const auto json = settingsJsonWith({{R"(bad\nname\u0007)", R"("x")"}, {std::string(100, 'A'), R"("x")"}});
  EXPECT_EQ(problemsOf(json), (Problems{{Kind::Unknown, std::string(64, 'A') + "...", {}},
                                        {Kind::Unknown, "bad?name?", {}}}));
}

TEST(SettingsRules, TextsNameTheSettingAndNeverTheValue) {
  const auto json = settingsJsonWith({{"GITHUB_TOKEN", "12345"}, {"GITHUB_RAW_ROOT", R"("secret-raw-root")"}});
  const auto problems = problemsOf(json);
  ASSERT_EQ(problems.size(), 2u);
  for (const auto& problem : problems) {
    // Both the log text and the Polish page text are checked.
    for (const auto& text : {problem.logText(), problem.polishText()}) {
      EXPECT_NE(text.find(problem.setting), std::string::npos) << text;
      EXPECT_EQ(text.find("12345"), std::string::npos) << text;
      EXPECT_EQ(text.find("secret-raw-root"), std::string::npos) << text;
    }
  }
  // The number 12345 makes the token not a text, while the raw root is refused as an address.
  EXPECT_EQ(problems[0].logText(), "GITHUB_TOKEN is not a text");
  EXPECT_EQ(problems[1].polishText(), "Ustawienie GITHUB_RAW_ROOT nie jest zwykłym adresem http:// ani https://.");
}

}  // namespace
}  // namespace plotnix
