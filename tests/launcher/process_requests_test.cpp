// The native launcher under requests a browser would not send, or a page of another site
// would: who gets the page and with which headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "process_support.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Far below what the hostile requests send; the launcher idles at about 5 MiB.
constexpr long kMemoryBoundKiB = 24 * 1024;

class LauncherProcessRequests : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path empty = fs::path(TEST_WORK_DIR) / "process" / "no-browser";
    fs::create_directories(empty);
    launcher_ = std::make_unique<ChildProcess>(std::vector<std::string>{PLOTNIX_LAUNCHER_EXE},
                                               std::vector<std::string>{"PATH=" + empty.string()});
    port_ = portOfStartLine(launcher_->readErrorLine(5s).value_or("")).value_or(0);
  }
  static void TearDownTestSuite() { launcher_.reset(); }
  void SetUp() override {
    ASSERT_NE(port_, 0) << "no start line";
    ASSERT_TRUE(fetchFromLauncher(port_, "/", 2s)) << "not serving";
  }
  void TearDown() override {
    // Whatever the test sent, the process is still there, serves the page and stayed small.
    const auto answer = fetchFromLauncher(port_, "/", 2s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_LT(peakMemoryKiB(launcher_->pid()), kMemoryBoundKiB);
  }

  static std::string get(const std::string& path, const std::string& extraHeaders = "") {
    return "GET " + path + " HTTP/1.1\r\n" + host() + extraHeaders + "\r\n";
  }
  static std::string host() { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }

  static inline std::unique_ptr<ChildProcess> launcher_;
  static inline int port_ = 0;
};

TEST_F(LauncherProcessRequests, OnlyItsOwnOriginAndTheUserGetThePage) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 200},         {"none", 200},      {"same-origin", 200},
      {"same-site", 403},     {"cross-site", 403}, {"", 403}, {"same-origin, cross-site", 403},
  };
  for (const auto& [fetchSite, status] : cases) {
    SCOPED_TRACE(fetchSite ? fetchSite : "(no Sec-Fetch-Site)");
    RawConnection connection(port_);
    connection.send(get("/", fetchSite ? std::string("Sec-Fetch-Site: ") + fetchSite + "\r\n" : ""));
    const auto answer = connection.readAnswer(2s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->body.starts_with("<!DOCTYPE html>"), status == 200);
  }
}

TEST_F(LauncherProcessRequests, ThePageIsNeitherStoredNorFramedAndRunsUnderThePolicyBuiltWithIt) {
  const auto policy = readFile(PLOTNIX_PAGE_POLICY_FILE);
  ASSERT_NE(policy.find("connect-src "), std::string::npos) << policy;
  for (const auto& request : {get("/"), get("/index.html"), "HEAD / HTTP/1.1\r\n" + host() + "\r\n"}) {
    SCOPED_TRACE(request);
    RawConnection connection(port_);
    connection.send(request);
    const auto answer = connection.readAnswer(2s, request.starts_with("HEAD"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->header("Content-Security-Policy"), policy);
    EXPECT_EQ(answer->header("X-Frame-Options"), "DENY");
    EXPECT_EQ(answer->header("Cache-Control"), "no-store");
  }
}

}  // namespace
}  // namespace plotnix
