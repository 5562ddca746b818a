/*
 * Applies the settings rules in stages: size, an optional byte-order mark, UTF-8 form, JSON
 * parsing, then the object's shape. Each early stage stops at its first failure with a single
 * problem, while the final stage gathers every duplicate, unknown, missing, empty, non-text and
 * non-address setting at once. parse records duplicate top-level names through a parser callback
 * because the parsed object keeps only one value per name. A passing file becomes a Settings
 * holding its trimmed text and a map from name to value; problems render as English log text or
 * Polish setup-page text.
 */
#include "settings_rules.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "web_origin.h"

namespace plotnix {
namespace {

using Kind = SettingsProblem::Kind;
using Json = nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Names that come from the file are shown and logged only this long, and only as printable
// ASCII: a name is never a value, but it is still text from outside.
constexpr std::size_t kShownNameLength = 64;

bool isKnownSetting(std::string_view name) { return std::ranges::find(kSettingNames, name) != kSettingNames.end(); }

bool isAddressSetting(std::string_view name) {
  return std::ranges::find(kAddressSettingNames, name) != kAddressSettingNames.end();
}

// Example: a 70-character name shows as its first 64 characters plus "...", and a tab or any byte
// outside printable ASCII shows as ?.
std::string shownName(std::string_view name) {
  std::string shown;
  for (const char c : name.substr(0, kShownNameLength)) shown += (c >= ' ' && c <= '~') ? c : '?';
  if (name.size() > kShownNameLength) shown += "...";
  return shown;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool isUtf8(std::string_view text) {
  // Each lead byte fixes the sequence length and the smallest value that length may encode; the
  // continuation bits are gathered into code.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) length = 1, code = lead;
    else if ((lead & 0xE0) == 0xC0) length = 2, min = 0x80, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, min = 0x800, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, min = 0x10000, code = lead & 0x07;
    else return false;
    // A sequence cut off by the end of the text fails.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Example: C0 80 decodes to 0, under the minimum 0x80, so the overlong form fails; ED A0 80
    // decodes to 0xD800, a surrogate, and fails too.
    if (length > 1 && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) return false;
    i += length;
  }
  return true;
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The line of a byte offset, counted from 1.
std::string lineOf(std::string_view text, std::size_t offset) {
  const auto end = std::min(offset, text.size());
  return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

struct Parsed {
  Json object;
  std::vector<std::string> duplicates;  // top-level names given more than once, in file order
  // Set when parsing failed; the object is then left null.
  std::optional<std::size_t> errorOffset;
  // Set when a number was too large for the parser; it is checked only after errorOffset.
  bool hugeNumber = false;
};

Parsed parse(std::string_view text) {
  Parsed parsed;
  std::set<std::string, std::less<>> seen;
  // The parser keeps only the last of two equal names; the callback sees each one.
  const Json::parser_callback_t noteNames = [&](int depth, Json::parse_event_t event, Json& value) {
    // Keys at depth 1 are the top-level object's names; deeper ones are ignored. A name given
    // three times is listed once, at its second appearance.
    if (event == Json::parse_event_t::key && depth == 1) {
      const auto& name = value.get_ref<const std::string&>();
      if (!seen.insert(name).second && std::ranges::find(parsed.duplicates, name) == parsed.duplicates.end()) {
        parsed.duplicates.push_back(name);
      }
    }
    // Returning true keeps every value, so the parse result is not altered.
    return true;
  };
  try {
    parsed.object = Json::parse(text, noteNames);
  } catch (const Json::parse_error& error) {
    parsed.errorOffset = error.byte;
  } catch (const Json::out_of_range&) {
    // JSON allows any exponent; the parser gives up on a number beyond a double.
    parsed.hugeNumber = true;
  }
  return parsed;
}

std::vector<SettingsProblem> problemsOfSettings(const Parsed& parsed) {
  std::vector<SettingsProblem> problems;
  // Problems come in a fixed order: duplicates first, then unknown names in the object's order,
  // then each known setting in kSettingNames order.
  for (const auto& name : parsed.duplicates) problems.push_back({Kind::Duplicate, shownName(name), {}});
  for (const auto& [name, value] : parsed.object.items()) {
    if (!isKnownSetting(name)) problems.push_back({Kind::Unknown, shownName(name), {}});
  }
  for (const auto name : kSettingNames) {
    const auto found = parsed.object.find(name);
    // The optional setting may be absent or empty, but a non-text or non-address value is still
    // refused.
    const bool optional = name == kOptionalSettingName;
    if (found == parsed.object.end()) {
      if (!optional) problems.push_back({Kind::Missing, std::string(name), {}});
    } else if (!found->is_string()) {
      problems.push_back({Kind::NotText, std::string(name), {}});
    } else if (found->get_ref<const std::string&>().empty()) {
      if (!optional) problems.push_back({Kind::Empty, std::string(name), {}});
    } else if (isAddressSetting(name) && !originOfAddress(found->get_ref<const std::string&>())) {
      problems.push_back({Kind::NotAddress, std::string(name), {}});
    }
  }
  return problems;
}

}  // namespace

std::string_view Settings::value(std::string_view name) const {
  const auto found = values.find(name);
  // Returns a view into the stored value, valid while this Settings lives.
  return found == values.end() ? std::string_view() : std::string_view(found->second);
}

SettingsCheck checkSettings(std::string_view bytes) {
  using Problems = std::vector<SettingsProblem>;
  // The size test comes before the byte-order mark is removed, so the mark counts toward the
  // limit.
  if (bytes.size() > kMaxSettingsBytes) return Problems{{Kind::TooLarge, {}, {}}};
  // Some editors begin a UTF-8 file with a byte-order mark.
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  if (!isUtf8(bytes)) return Problems{{Kind::NotUtf8, {}, {}}};
  const auto parsed = parse(bytes);
  // A JSON error wins over a huge number; lines are counted in the text after the mark is removed,
  // which does not shift them.
  if (parsed.errorOffset) return Problems{{Kind::NotJson, {}, lineOf(bytes, *parsed.errorOffset)}};
  if (parsed.hugeNumber) return Problems{{Kind::HugeNumber, {}, {}}};
  if (!parsed.object.is_object()) return Problems{{Kind::NotAnObject, {}, {}}};
  auto problems = problemsOfSettings(parsed);
  if (!problems.empty()) return problems;

  // Every value is known to be text here, since any non-text setting was refused above; a
  // duplicated name holds whichever value the parser kept.
  Settings settings{trimmed(bytes), {}};
  for (const auto& [name, value] : parsed.object.items()) settings.values[name] = value.get<std::string>();
  return settings;
}

// The switch covers every Kind; the final return only serves a value outside the enum.
std::string SettingsProblem::logText() const {
  switch (kind) {
    case Kind::NoneFound: return "no settings found";
    case Kind::Unreadable: return "cannot be read (" + detail + ")";
    case Kind::TooLarge: return "is larger than 64 KB";
    case Kind::NotUtf8: return "is not UTF-8 text";
    case Kind::NotJson: return "is not JSON (line " + detail + ")";
    case Kind::HugeNumber: return "holds a number too large to read";
    case Kind::NotAnObject: return "does not hold a JSON object";
    case Kind::Duplicate: return setting + " is given more than once";
    case Kind::Unknown: return setting + " is not a known setting";
    case Kind::Missing: return setting + " is missing";
    case Kind::Empty: return setting + " is empty";
    case Kind::NotText: return setting + " is not a text";
    case Kind::NotAddress: return setting + " is not a plain http or https address";
  }
  return {};
}

std::string SettingsProblem::polishText() const {
  switch (kind) {
    case Kind::NoneFound: return "Nie znaleziono pliku config.json.";
    case Kind::Unreadable: return "Nie można odczytać pliku (" + detail + ").";
    case Kind::TooLarge: return "Plik jest większy niż 64 KB.";
    case Kind::NotUtf8: return "Plik nie jest zapisany w kodowaniu UTF-8.";
    case Kind::NotJson: return "Plik nie jest poprawnym JSON-em (błąd w wierszu " + detail + ").";
    case Kind::HugeNumber: return "Plik zawiera liczbę zbyt dużą do odczytania (ustawienia to teksty w cudzysłowie).";
    case Kind::NotAnObject: return "Plik nie zawiera obiektu JSON w nawiasach { }.";
    case Kind::Duplicate: return "Ustawienie " + setting + " występuje więcej niż raz.";
    case Kind::Unknown: return "Nieznane ustawienie " + setting + ".";
    case Kind::Missing: return "Brak ustawienia " + setting + ".";
    case Kind::Empty: return "Ustawienie " + setting + " jest puste.";
    case Kind::NotText: return "Ustawienie " + setting + " nie jest tekstem w cudzysłowie.";
    case Kind::NotAddress:
      return "Ustawienie " + setting + " nie jest zwykłym adresem http:// ani https://.";
  }
  return {};
}

}  // namespace plotnix
