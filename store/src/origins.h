#pragma once
// Which Host and Origin headers the store answers. Any website the user visits can make the
// browser send requests to this machine; only the client's own pages may read or write the
// store, and only under a name the store is reached by (a site that rebinds its own name to
// this address still sends that name as Host).
#include <string>
#include <string_view>
#include <vector>

namespace plotnix::store {

// True for "http://" or "https://", a host name, IPv4 address or bracketed IPv6 address, an
// optional port from 1 to 65535, and nothing more (no path, no user, no "null").
bool is_browser_origin(std::string_view origin);

class OriginRules {
 public:
  // The launcher's pages, http://127.0.0.1:PORT and http://localhost:PORT of any port, are
  // always allowed; `extra` names further origins.
  explicit OriginRules(std::vector<std::string> extra = {});

  // Origins compare ignoring letter case, as browsers send them in lower case.
  bool allows(std::string_view origin) const;

 private:
  std::vector<std::string> extra_;
};

class HostRules {
 public:
  // Allows HOST:PORT of the listening address (0.0.0.0 and :: as their loopback forms),
  // localhost:PORT, and the host of `public_url` (with its port, or without one when it
  // names none) when it is not empty.
  HostRules(std::string_view listen_host, int port, std::string_view public_url);

  bool allows(std::string_view host_header) const;

 private:
  std::vector<std::string> hosts_;  // lower case
};

// The listening address as it appears in an address: 0.0.0.0 as 127.0.0.1, :: as [::1] and
// other IPv6 addresses in brackets.
std::string host_for_url(std::string_view host);

}  // namespace plotnix::store
