#pragma once
// Log lines on standard error: "YYYY/MM/DD HH:MM:SS " in local time, then the text.

#include <ctime>
#include <string>
#include <string_view>

namespace plotnix {

std::string formatLogLine(const std::tm& localTime, std::string_view text);

void logLine(std::string_view text);

// Logs the text and ends the process at once with status 1; nothing else runs after it.
[[noreturn]] void logFatal(std::string_view text);

}  // namespace plotnix
