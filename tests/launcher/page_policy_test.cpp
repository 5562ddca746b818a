// The page's Content-Security-Policy as the build makes it from a deployment file: the
// origins of the contents API and the mail service, images from the raw-file host only, and
// deployments whose addresses would change the policy refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process_support.h"

namespace plotnix {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Built {
  std::optional<std::string> policy;  // nothing when the build refused the deployment
  std::string errors;
};

Built buildPolicy(const std::string& deployment) {
  const fs::path dir = fs::path(TEST_WORK_DIR) / "policy";
  fs::create_directories(dir);
  const auto deployFile = dir / "deploy.json";
  const auto output = dir / "policy.txt";
  std::ofstream(deployFile) << deployment;
  fs::remove(output);
  ChildProcess cmake({CMAKE_PROGRAM, "-DDEPLOY_FILE=" + deployFile.string(), "-DOUTPUT=" + output.string(), "-P",
                      POLICY_SCRIPT},
                     {});
  Built built;
  while (const auto line = cmake.readErrorLine(10s)) built.errors += *line + "\n";
  if (cmake.wait() == 0) built.policy = readFile(output);
  return built;
}

std::string deployment(const std::string& apiRoot, const std::string& mailOrigin,
                       const std::string& rawRoot = R"("https://raw.githubusercontent.com")") {
  return R"({"GITHUB_API_ROOT": )" + apiRoot + R"(, "EMAILJS_ORIGIN": )" + mailOrigin +
         R"(, "GITHUB_RAW_ROOT": )" + rawRoot + "}";
}

// The sources of one directive, as written after its name.
std::string sourcesOf(const std::string& policy, const std::string& directive) {
  const auto start = policy.find(directive + " ");
  if (start == std::string::npos) return "";
  const auto from = start + directive.size() + 1;
  const auto end = policy.find(';', from);
  return policy.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

TEST(PagePolicy, OnlyOwnScriptsAndStylesAndConnectionsToTheDeploymentsServices) {
  const auto built = buildPolicy(deployment(R"("https://api.github.com")", R"("https://api.emailjs.com")"));
  ASSERT_TRUE(built.policy) << built.errors;
  EXPECT_EQ(*built.policy,
            "default-src 'none'; script-src 'self'; style-src 'self'; "
            "connect-src https://api.github.com https://api.emailjs.com; "
            "img-src 'self' data: https://raw.githubusercontent.com; "
            "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

TEST(PagePolicy, ConnectionsGoToTheOriginsOfTheSettings) {
  const std::pair<std::string, std::string> cases[] = {
      // The committed local deployment: one store answers both.
      {deployment(R"("http://127.0.0.1:47615")", R"("http://127.0.0.1:47615")"), "http://127.0.0.1:47615"},
      // No mail origin: the mail library's own.
      {deployment(R"("http://127.0.0.1:47615")", R"("")"), "http://127.0.0.1:47615 https://api.emailjs.com"},
      // Only scheme, host and port, as the browser compares them.
      {deployment(R"("HTTPS://API.Example.COM:0443/api/v3/")", R"("http://[::1]:8080/mail")"),
       "https://api.example.com:443 http://[::1]:8080"},
  };
  for (const auto& [settings, sources] : cases) {
    SCOPED_TRACE(settings);
    const auto built = buildPolicy(settings);
    ASSERT_TRUE(built.policy) << built.errors;
    EXPECT_EQ(sourcesOf(*built.policy, "connect-src"), sources);
  }
}

TEST(PagePolicy, ImagesComeOnlyFromTheRawFileHost) {
  const std::string api = R"("http://127.0.0.1:47615")";
  const std::pair<std::string, std::string> cases[] = {
      // The committed local deployment: the store serves raw files under /raw.
      {deployment(api, api, R"("http://127.0.0.1:47615/raw")"), "'self' data: http://127.0.0.1:47615"},
      {deployment(api, api, R"("HTTPS://Raw.Example.COM:443/files/")"), "'self' data: https://raw.example.com:443"},
  };
  for (const auto& [settings, sources] : cases) {
    SCOPED_TRACE(settings);
    const auto built = buildPolicy(settings);
    ASSERT_TRUE(built.policy) << built.errors;
    EXPECT_EQ(sourcesOf(*built.policy, "img-src"), sources);
    EXPECT_EQ(built.policy->find("media-src"), std::string::npos) << "media falls back to default-src 'none'";
  }
}

TEST(PagePolicy, RefusesSettingsThatAreNotPlainWebAddresses) {
  const std::string mail = R"("https://api.emailjs.com")";
  const std::string refused[] = {
      deployment(R"("https://api.github.com; script-src 'unsafe-inline'")", mail),
      deployment(R"("https://api.github.com 'unsafe-eval'")", mail),
      deployment(R"("https://a.example,https://b.example")", mail),
      deployment(R"("https://api.github.com")", R"("https://mail.example/\tx")"),
      deployment(R"("https://api.github.com")", mail, R"("https://raw.example http:")"),
      deployment(R"("https://api.github.com")", mail, R"("")"),
      deployment(R"("https://api.github.com")", mail, R"("data:")"),
      R"({"GITHUB_API_ROOT": "https://api.github.com", "EMAILJS_ORIGIN": ""})",
      deployment("\"javascript:alert(1)\"", mail),
      deployment(R"("ftp://api.github.com")", mail),
      deployment(R"("https://user@api.github.com")", mail),
      deployment(R"("https://api.github.com:99999")", mail),
      deployment(R"("https://*.github.com")", mail),
      deployment(R"("")", mail),
      deployment("443", mail),
      R"({"EMAILJS_ORIGIN": "https://api.emailjs.com"})",
      "not JSON",
  };
  for (const auto& settings : refused) {
    SCOPED_TRACE(settings);
    const auto built = buildPolicy(settings);
    EXPECT_EQ(built.policy, std::nullopt);
    EXPECT_NE(built.errors.find("ContentSecurityPolicy:"), std::string::npos) << built.errors;
  }
}

}  // namespace
}  // namespace plotnix
