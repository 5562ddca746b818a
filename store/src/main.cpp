// plotnix-store: the repository-contents API and mail outbox over a local git repository.
#include <iostream>
#include <string>
#include <vector>

#include "console.h"
#include "git_support.h"
#include "options.h"
#include "server.h"

// Parses the arguments: --help prints the usage text and exits with 0, and incomplete or invalid
// arguments print the error and exit with 2. Otherwise a GitLibrary is kept alive for as long as
// the server is built and run. The listen address is printed once the server exists, and serving
// continues until run returns. A false result, or any exception thrown while building or serving,
// exits with 1.
int main(int argc, char** argv) {
  using namespace plotnix::store;
  const auto parsed = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::cout << help_text();
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "plotnix-store: " << parsed.error << "\n(see plotnix-store --help)\n";
    return 2;
  }
  try {
    const GitLibrary git;
    StoreServer server(*parsed.options);
    print_line("listening on " + server.listen_address());
    if (!server.run()) {
      std::cerr << "plotnix-store: serving stopped with an error\n";
      return 1;
    }
  } catch (const std::exception& error) {
    std::cerr << "plotnix-store: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
