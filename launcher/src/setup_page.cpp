/*
 * Builds the setup page's HTML from a refused SettingsOutcome. The page shows what was read, every
 * problem in Polish, what config.json must hold with a sample object and a line per setting, and
 * the places searched in order. Each helper returns one HTML fragment, and setupPage joins them
 * into a single document. Paths and problem texts pass through escaped before entering the markup.
 */
#include "setup_page.h"

#include <array>
#include <utility>

namespace plotnix {
namespace {

// Every setting with what it is, in the order of kSettingNames.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kDescriptions{{
    {"GITHUB_TOKEN", "token dostępu do repozytorium z danymi społeczności"},
    {"GITHUB_OWNER", "właściciel repozytorium z danymi"},
    {"GITHUB_REPO", "nazwa repozytorium z danymi"},
    {"GITHUB_API_ROOT", "adres API repozytoriów, np. https://api.github.com"},
    {"GITHUB_RAW_ROOT", "adres surowych plików, np. https://raw.githubusercontent.com"},
    {"SECRET_KEY", "wspólne hasło szyfrowania e-maili i dat urodzenia (34 znaki, to samo u wszystkich)"},
    {"EMAILJS_PUBLIC_KEY", "klucz publiczny konta pocztowego (17 znaków)"},
    {"EMAILJS_SERVICE_ID", "identyfikator usługi pocztowej"},
    {"EMAILJS_TEMPLATE_ID", "identyfikator szablonu wiadomości z kodem"},
    {"EMAILJS_ORIGIN", "adres usługi pocztowej; może być pusty (wtedy https://api.emailjs.com)"},
}};

// Text from outside (a path) as HTML text.
std::string escaped(std::string_view text) {
  // Handles the characters that could open a tag or an entity, or end a double-quoted attribute;
  // all other bytes, UTF-8 included, pass unchanged.
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      default: html += c;
    }
  }
  return html;
}

std::string whatWasRead(const SettingsOutcome& outcome) {
  // Built-in settings are used only when no file was found, so this branch has no file to name.
  if (outcome.builtIn) {
    return "<p>Nie ma pliku config.json, a ustawienia wbudowane w program są błędne.</p>\n";
  }
  // The path is built from the environment or the executable's location, so it is escaped.
  if (!outcome.file.empty()) return "<p>Odczytany plik: <b>" + escaped(outcome.file) + "</b></p>\n";
  return "<p>Program nie znalazł pliku config.json ani ustawień wbudowanych.</p>\n";
}

std::string problemList(const SettingsOutcome& outcome) {
  std::string list = "<ul class=\"status error\">\n";
  // Problem texts can hold names taken from the file, where characters such as < are printable and
  // so kept by shownName; escaping keeps them as text.
  for (const auto& problem : outcome.problems) list += "<li>" + escaped(problem.polishText()) + "</li>\n";
  return list + "</ul>\n";
}

std::string places(const SettingsOutcome& outcome) {
  std::string list = "<ol>\n";
  const std::array<std::string_view, 2> kinds{"obok programu (wersja przenośna)", "w folderze ustawień użytkownika"};
  // Labels are given by position to the first two entries only.
  for (std::size_t i = 0; i < outcome.lookedFor.size(); ++i) {
    const auto kind = i < kinds.size() ? std::string(kinds[i]) + ": " : std::string();
    list += "<li>" + kind + "<b>" + escaped(outcome.lookedFor[i]) + "</b></li>\n";
  }
  return list + "</ol>\n";
}

std::string example() {
  std::string text = "{\n";
  for (std::size_t i = 0; i < kDescriptions.size(); ++i) {
    // No comma follows the last entry, so the sample keeps the form of valid JSON.
    text += "  \"" + std::string(kDescriptions[i].first) + "\": \"…\"" + (i + 1 < kDescriptions.size() ? ",\n" : "\n");
  }
  return text + "}";
}

std::string descriptions() {
  std::string list = "<ul class=\"small\">\n";
  // The names come from kDescriptions, not from the file, so they go in without escaping.
  for (const auto& [name, description] : kDescriptions) {
    list += "<li><b>" + std::string(name) + "</b> – " + std::string(description) + "</li>\n";
  }
  return list + "</ul>\n";
}

}  // namespace

std::string setupPage(const SettingsOutcome& outcome) {
  // The style sheet link points at css/page.css, the path ServedSite serves beside this page, and
  // the empty data: icon keeps the browser from requesting a favicon.
  return "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<title>Plotnix Retro 2006 – ustawienia</title>\n"
         "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"css/page.css\">\n"
         "</head>\n<body>\n<div id=\"wrapper\">\n"
         "<div id=\"header\">Plotnix Retro 2006 – Beta</div>\n"
         "<div id=\"subheader\">Brak ustawień społeczności: czat wystartuje, gdy program znajdzie poprawny "
         "plik config.json.</div>\n"
         "<div id=\"content\">\n"
         "<div class=\"panel\" id=\"setupProblem\">\n<h3>Co jest nie tak</h3>\n" +
         whatWasRead(outcome) + problemList(outcome) +
         "</div>\n"
         "<div class=\"panel\" id=\"setupContents\">\n<h3>Co musi zawierać config.json</h3>\n"
         "<p>Plik config.json dostajesz od administratora swojej społeczności. To plik tekstowy w kodowaniu "
         "UTF-8 (najwyżej 64 KB) z jednym obiektem JSON. Każde ustawienie występuje raz i jest tekstem w "
         "cudzysłowie; wymagane są wszystkie poza EMAILJS_ORIGIN, a GITHUB_API_ROOT, GITHUB_RAW_ROOT i "
         "EMAILJS_ORIGIN to zwykłe adresy http:// lub https://. Innych ustawień plik nie zawiera.</p>\n"
         "<pre class=\"list\">" +
         example() + "</pre>\n" + descriptions() +
         "</div>\n"
         "<div class=\"panel\" id=\"setupPlaces\">\n<h3>Gdzie położyć plik</h3>\n"
         "<p>Program szuka pliku config.json po kolei w tych miejscach i czyta pierwszy znaleziony:</p>\n" +
         places(outcome) +
         "<p class=\"small\">Ustawienia są czytane raz, przy starcie: po zmianie pliku zamknij program i uruchom "
         "go ponownie.</p>\n"
         "</div>\n</div>\n"
         "<div id=\"footer\">Plotnix Retro 2006 • Stary styl, nowe możliwości</div>\n"
         "</div>\n</body>\n</html>\n";
}

}  // namespace plotnix
