// The native launcher under requests a browser would not send, or a page of another site
// would: who gets the page and with which headers, which connections stay open, and that
// oversized and dribbled requests leave it serving within bounded memory.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "process_support.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Above the launcher's worker threads, so that slow or idle clients alone could fill them.
constexpr int kCrowd = 40;
// Far below what the hostile requests send; the launcher idles at about 5 MiB.
constexpr long kMemoryBoundKiB = 24 * 1024;

class LauncherProcessRequests : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path empty = fs::path(TEST_WORK_DIR) / "process" / "no-browser";
    fs::create_directories(empty);
    const auto exe = launcherCopy(PLOTNIX_LAUNCHER_EXE, fs::path(TEST_WORK_DIR) / "requests", testSettingsJson());
    launcher_ = std::make_unique<ChildProcess>(std::vector<std::string>{exe},
                                               std::vector<std::string>{"PATH=" + empty.string()});
    port_ = readStartPort(*launcher_, 5s).value_or(0);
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

TEST_F(LauncherProcessRequests, ThePageIsNeitherStoredNorFramedAndRunsUnderThePolicyOfItsSettings) {
  const std::string policy =
      "default-src 'none'; script-src 'self'; style-src 'self'; connect-src http://127.0.0.1:47615; "
      "img-src 'self' data: http://127.0.0.1:47615; object-src 'none'; base-uri 'none'; form-action 'none'; "
      "frame-ancestors 'none'";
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

struct ConnectionCase {
  const char* name;
  std::string request;
  int status;
  bool staysOpen;
};

TEST_F(LauncherProcessRequests, KeepsConnectionsOpenOnlyAfterGetAndHeadWithoutABody) {
  // A request smuggled in a body must never be answered; a GET after an open answer must be.
  const auto smuggled = get("/js/main.js");
  const auto body = "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
  const ConnectionCase cases[] = {
      {"GET", get("/"), 200, true},
      {"HEAD", "HEAD / HTTP/1.1\r\n" + host() + "\r\n", 200, true},
      {"GET with an empty body", get("/", "Content-Length: 0\r\n"), 200, true},
      {"GET with a body", get("/", body) + smuggled, 200, false},
      {"GET with a chunked body",
       get("/", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n" + smuggled, 200, false},
      {"GET with an unreadable length", get("/", "Content-Length: x\r\n") + smuggled, 200, false},
      {"POST with a body", "POST / HTTP/1.1\r\n" + host() + body + "\r\n" + smuggled, 405, false},
      {"missing file", get("/missing.js"), 404, false},
      {"another site", get("/", "Sec-Fetch-Site: same-site\r\n"), 403, false},
      {"another Host", "GET / HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port_) + "\r\n\r\n", 403, false},
      {"malformed header", get("/", "No colon here\r\n"), 400, false},
      {"the client asks to close", get("/", "Connection: close\r\n"), 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send(c.request));
    const auto answer = connection.readAnswer(2s, c.request.starts_with("HEAD"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->header("Connection"), c.staysOpen ? std::nullopt : std::optional<std::string>("close"));
    if (c.staysOpen) {
      connection.send(smuggled);
      const auto next = connection.readAnswer(2s);
      ASSERT_TRUE(next) << "no answer on the kept connection";
      EXPECT_EQ(next->status, 200);
    } else {
      EXPECT_TRUE(connection.closedByServer(2s)) << "more was sent, or the connection stayed open";
    }
  }
}

// Browsers do not pipeline, but a client that does must not wait for the idle time to pass.
TEST_F(LauncherProcessRequests, ASecondRequestSentWithTheFirstIsAnsweredOrTheConnectionClosesAtOnce) {
  RawConnection connection(port_);
  connection.send(get("/") + get("/js/main.js"));
  const auto first = connection.readAnswer(2s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  if (const auto second = connection.readAnswer(1s)) {
    EXPECT_EQ(second->status, 200);
  } else {
    EXPECT_TRUE(connection.closedByServer(0ms));
  }
}

TEST_F(LauncherProcessRequests, AHugeHeaderLineIsRefusedWithoutBeingRead) {
  RawConnection connection(port_);
  connection.send("GET / HTTP/1.1\r\n" + host() + "X-Filler: ");
  const std::string chunk(1 << 20, 'a');
  int sentMiB = 0;
  while (sentMiB < 60 && connection.send(chunk)) ++sentMiB;
  EXPECT_LT(sentMiB, 60) << "the launcher went on reading the line";
  const auto answer = connection.readAnswer(2s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
}

// Each slow client sends its request line at once and one header line every 2 s, never the
// end of its headers; the crowd outnumbers the worker threads.
TEST_F(LauncherProcessRequests, SlowHeaderSendersDoNotHoldANormalRequestBack) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kCrowd; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port_));
    slow.back()->send("GET / HTTP/1.1\r\n" + host());
  }
  std::atomic<bool> done = false;
  std::jthread dripping([&] {
    for (int line = 0; !done; ++line) {
      for (int waited = 0; waited < 20 && !done; ++waited) std::this_thread::sleep_for(100ms);
      for (auto& client : slow) client->send("X-Slow-" + std::to_string(line) + ": 1\r\n");
    }
  });
  std::this_thread::sleep_for(500ms);

  const auto began = std::chrono::steady_clock::now();
  RawConnection normal(port_);
  normal.send(get("/"));
  const auto answer = normal.readAnswer(10s);
  const auto waited = std::chrono::steady_clock::now() - began;
  done = true;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // The headers' deadline is 3 s from a connection's acceptance; without one the crowd
  // would hold every thread for as long as it goes on.
  EXPECT_LT(waited, 4500ms);
  for (auto& client : slow) {
    const auto refusal = client->readAnswer(5s);
    EXPECT_TRUE(!refusal || refusal->status == 400);
    EXPECT_TRUE(client->closedByServer(5s));
  }
}

TEST_F(LauncherProcessRequests, IdleKeptConnectionsGiveTheirThreadsUpToANewOne) {
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < kCrowd; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port_));
    idle.back()->send(get("/js/main.js"));
  }
  for (auto& client : idle) ASSERT_TRUE(client->readAnswer(5s));

  const auto began = std::chrono::steady_clock::now();
  RawConnection fresh(port_);
  fresh.send(get("/"));
  const auto answer = fresh.readAnswer(10s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // Well below the 5 s an idle connection may otherwise stay open.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
}

}  // namespace
}  // namespace plotnix
