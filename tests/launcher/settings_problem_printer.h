#pragma once
// Test failures show a settings problem as the log would.

#include <ostream>

#include "settings_rules.h"

namespace plotnix {

inline void PrintTo(const SettingsProblem& problem, std::ostream* out) { *out << problem.logText(); }

}  // namespace plotnix
