// plotnix-page-settings FILE: what the launcher would serve for a settings file, for the page
// tests, which serve the assembled site with settings of their own. Prints one JSON object:
// "block", the text of the page's settings block (escaped as the launcher escapes it, whatever
// the rules say of the settings), "policy", the page's policy (null when the settings break a
// rule) and "problems", the rules they break, as the launcher logs them.
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <variant>

#include "page_policy.h"
#include "settings_block.h"
#include "settings_rules.h"

int main(int argc, char** argv) {
  using namespace plotnix;
  if (argc != 2) {
    std::cerr << "usage: plotnix-page-settings SETTINGS_FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "plotnix-page-settings: cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto check = checkSettings(bytes);
  nlohmann::json answer{{"block", settingsBlockText(bytes)}, {"policy", nullptr}, {"problems", nlohmann::json::array()}};
  if (const auto* settings = std::get_if<Settings>(&check)) {
    answer["block"] = settingsBlockText(settings->text);
    answer["policy"] = pagePolicy(*settings);
  } else {
    for (const auto& problem : std::get<std::vector<SettingsProblem>>(check)) answer["problems"].push_back(problem.logText());
  }
  std::cout << answer.dump() << "\n";
}
