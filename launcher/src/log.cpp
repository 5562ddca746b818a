#include "log.h"

#include <cstdio>
#include <cstdlib>

#include "platform.h"

namespace plotnix {

std::string formatLogLine(const std::tm& t, std::string_view text) {
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string line(stamp);
  line += text;
  line += '\n';
  return line;
}

void logLine(std::string_view text) {
  const auto line = formatLogLine(localTime(std::time(nullptr)), text);
  writeStandardError(line);
}

void logFatal(std::string_view text) {
  logLine(text);
  // The server's threads are still running: end the process without tearing anything down.
  std::_Exit(1);
}

}  // namespace plotnix
