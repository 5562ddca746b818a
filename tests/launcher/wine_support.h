#pragma once
// Test support for Windows programs under Wine: a prefix of a test's own in the build folder,
// programs run in it with a fixed environment, and where its user's folders lie.

#include <filesystem>
#include <string>
#include <vector>

#include "process_support.h"

namespace plotnix::testing_support {

class WinePrefix {
 public:
  // wine and wineserver: the programs found at configure time.
  WinePrefix(std::filesystem::path prefix, std::string wine, std::string wineserver);

  // Makes the prefix when it is not there yet; fresh: removes it first.
  void make(bool fresh = false) const;
  bool isMade() const;

  // The environment Wine programs run with; winePath: extra search folders, Windows paths.
  std::vector<std::string> environment(const std::string& winePath = "") const;
  // Starts a program in the prefix: wine ARGS...
  ChildProcess start(const std::vector<std::string>& args, const std::string& winePath = "") const;
  // Runs a program in the prefix and waits until every process of the prefix has ended (an
  // uninstaller hands its work to a copy of itself): the files tell what it did, since an exit
  // code under Wine does not. Its standard error.
  std::string runToTheEnd(const std::vector<std::string>& args) const;
  // Waits until every process of the prefix has ended; kill: ends them first.
  void settle(bool kill = false) const;

  const std::filesystem::path& path() const { return prefix_; }
  std::filesystem::path driveC() const { return prefix_ / "drive_c"; }
  // The Windows user's profile folder, C:\users\NAME, in the prefix.
  std::filesystem::path userFolder() const;

 private:
  std::filesystem::path prefix_;
  std::string wine_;
  std::string wineserver_;
};

// A Windows path for a Linux path inside the prefix's drive C, or for any other through Z:.
std::string windowsPath(const WinePrefix& prefix, const std::filesystem::path& path);

}  // namespace plotnix::testing_support
