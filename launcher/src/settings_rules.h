#pragma once
// The rules a deployment's settings (config.json, or the file a build was given) must meet
// before the page is served with them: at most 64 KB of UTF-8 JSON, one object, only the known
// settings, each at most once and each a text, the required ones not empty, the addresses plain
// http or https addresses. A refusal names settings, never their values.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plotnix {

inline constexpr std::array<std::string_view, 10> kSettingNames{
    "GITHUB_TOKEN",       "GITHUB_OWNER",       "GITHUB_REPO",         "GITHUB_API_ROOT", "GITHUB_RAW_ROOT",
    "SECRET_KEY",         "EMAILJS_PUBLIC_KEY", "EMAILJS_SERVICE_ID",  "EMAILJS_TEMPLATE_ID",
    // May be empty or absent: the mail library then posts to its own service.
    "EMAILJS_ORIGIN"};
inline constexpr std::string_view kOptionalSettingName = "EMAILJS_ORIGIN";
// The settings that are addresses, whose origins go into the page's policy.
inline constexpr std::array<std::string_view, 3> kAddressSettingNames{"GITHUB_API_ROOT", "GITHUB_RAW_ROOT",
                                                                       "EMAILJS_ORIGIN"};
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

struct SettingsProblem {
  enum class Kind {
    NoneFound,     // no file in any place looked at, and none built in
    Unreadable,    // detail: the system's text
    TooLarge,
    NotUtf8,
    NotJson,       // detail: the line
    HugeNumber,    // a number beyond what can be read, which no setting can be anyway
    NotAnObject,
    Duplicate,     // setting: the name
    Unknown,
    Missing,
    Empty,
    NotText,
    NotAddress,
  };
  Kind kind;
  std::string setting;  // the name the problem is about; empty for problems of the whole file
  std::string detail;

  bool operator==(const SettingsProblem&) const = default;
  std::string logText() const;     // English, for the log line
  std::string polishText() const;  // for the setup page
};

// Settings that met every rule.
struct Settings {
  // The file's JSON text as it was given (without a byte-order mark or surrounding blanks).
  std::string text;
  std::map<std::string, std::string, std::less<>> values;

  // The value of a setting; "" when it is absent (only the optional one can be).
  std::string_view value(std::string_view name) const;
};

using SettingsCheck = std::variant<Settings, std::vector<SettingsProblem>>;

// Every rule applied to a file's bytes; a refusal lists every problem found, so one edit of the
// file can mend them all (a file that is not JSON has only that one).
SettingsCheck checkSettings(std::string_view bytes);

}  // namespace plotnix
