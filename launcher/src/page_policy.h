#pragma once
// The Content-Security-Policy the page is served with, built from the settings in effect:
// scripts and styles only from the page's own origin, connections only to the contents API and
// the mail service, images only from the page itself and the deployment's raw-file host, no
// media, plug-ins, forms, base or framing.
//
// Images are the one thing a stored message makes the page load by itself: a GIF message or
// catalogue entry names its address, which any user can write. Admitting only the raw-file host
// keeps another user from making every client fetch an address of his own (and so learn who
// reads what, and when). The hosted service's download addresses (`download_url`, with a
// private repository's token) are on that same host, as are the local store's.

#include <string>

#include "settings_rules.h"

namespace plotnix {

// The mail library posts to its service's own origin when the settings name none.
inline constexpr std::string_view kDefaultMailOrigin = "https://api.emailjs.com";

// For settings that met every rule (their addresses have origins).
std::string pagePolicy(const Settings& settings);

// The setup page shown while there are no usable settings: its style sheet and nothing else.
std::string setupPagePolicy();

}  // namespace plotnix
