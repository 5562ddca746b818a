#pragma once
// Hooks that let tests steer and observe the store: injected failures and delays for the
// next requests to a path, and the log of the requests received.
#include <httplib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace plotnix::store {

struct Fault {
  std::string method;
  std::string path;
  int status = 0;    // 0: only wait, then answer normally
  int count = 1;     // how many matching requests it applies to
  int delay_ms = 0;  // wait before answering
  std::string message = "Injected failure";  // the `message` of the injected answer
  std::vector<std::pair<std::string, std::string>> headers;  // added to the injected answer
};

// Reads a fault from the JSON body of POST /__test/faults; the error text names the
// first member that is missing or of the wrong kind.
struct ParsedFault {
  std::optional<Fault> fault;
  std::string error;
};
ParsedFault parse_fault(const std::string& body);

class TestHooks {
 public:
  void add_fault(Fault fault);

  // Applies the first queued fault matching the request: waits its delay, then, when it
  // carries a status, answers with it and its headers and returns true.
  bool intercept(const httplib::Request& req, httplib::Response& res);

  // The request log: a request is entered when it arrives and gets its status (and whether a
  // limit refused it) when the answer is about to be written, so the log is complete once a
  // client has its answer. It keeps the latest 10,000 requests.
  void note_arrival(const httplib::Request& req);
  void note_answer(const httplib::Request& req, const httplib::Response& res, bool limited);
  nlohmann::json requests() const;

  // Drops the faults and the request log.
  void reset();

  static bool is_hook_path(const std::string& path);

 private:
  struct LoggedRequest {
    std::string method;
    std::string path;
    int status = 0;  // 0 while the answer is not written yet
    bool limited = false;
  };

  std::optional<Fault> take_fault(const std::string& method, const std::string& path);
  void trim_log();  // under mutex_

  mutable std::mutex mutex_;
  std::deque<Fault> faults_;
  std::map<std::uint64_t, LoggedRequest> log_;                // by arrival number
  std::map<const httplib::Request*, std::uint64_t> pending_;  // requests being answered
  std::uint64_t next_number_ = 0;
};

}  // namespace plotnix::store
