/*
 * A fake of the platform interface. Each query answers from a public field that the test fills in
 * beforehand. startProcess runs nothing and only appends to started, so a test can set up what the
 * launcher sees and then check what it tried to start. readFile copies the stored read and cuts it
 * to the limit it is given.
 */
#pragma once
// A System whose files, search path, environment and program folder are the test's, and which
// records the programs it is asked to start.

#include <map>
#include <set>

#include "app_window.h"
#include "platform.h"

namespace plotnix::testing_support {

struct FakeSystem final : System {
  std::set<std::string> existing;
  std::map<std::string, std::string> onPath;  // program name -> full path
  // startProcess records the launch either way; this only chooses the result it reports.
  bool startSucceeds = true;
  std::vector<Launch> started;
  std::optional<std::string> folder;
  std::map<std::string, std::string> environment;
  std::map<std::string, FileRead> files;  // anything else is absent

  bool fileExists(const std::string& path) const override { return existing.contains(path); }
  std::optional<std::string> findOnPath(const std::string& program) const override {
    // Only names entered in onPath are found; any other program gives nullopt.
    const auto found = onPath.find(program);
    if (found == onPath.end()) return std::nullopt;
    return found->second;
  }
  bool startProcess(const std::string& program, const std::vector<std::string>& args) override {
    started.push_back({program, args});
    return startSucceeds;
  }
  std::optional<std::string> programFolder() const override { return folder; }
  std::optional<std::string> environmentVariable(const std::string& name) const override {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  }
  FileRead readFile(const std::string& path, std::size_t limit) const override {
    const auto found = files.find(path);
    // An absent path gives a value-initialized FileRead.
    if (found == files.end()) return {};
    auto read = found->second;
    // At most limit + 1 bytes are kept: with limit 4 and 10 stored bytes, 5 come back, one more
    // than the limit.
    if (read.bytes.size() > limit + 1) read.bytes.resize(limit + 1);
    return read;
  }
};

// Shorthands for entries of files: a successful read with no error text, or a failed read carrying
// only the error text.
inline FileRead readable(std::string bytes) { return {FileRead::State::Read, std::move(bytes), {}}; }
inline FileRead unreadable(std::string error) { return {FileRead::State::Unreadable, {}, std::move(error)}; }

}  // namespace plotnix::testing_support
