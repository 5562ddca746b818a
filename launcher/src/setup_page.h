#pragma once
// The page served in place of the client while there are no usable settings: in Polish and in
// the client's look, it says which file was read (or where the launcher looked), what is wrong
// with it (settings by name, never their values) and what a config.json must hold. It carries
// no script and no setting, so nothing half-configured is ever served.

#include <string>

#include "settings_sources.h"

namespace plotnix {

std::string setupPage(const SettingsOutcome& outcome);

}  // namespace plotnix
