#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "git_support.h"
#include "repository.h"
#include "store_test_support.h"

using namespace plotnix::store;

namespace {

// `git hash-object` of the bytes {"a":1} and {"a":2}.
constexpr const char* kFirstSha = "daa5053ecf5f9a37b2de733d0751cc1ab53ac010";

class RepositoryTest : public ::testing::Test {
 protected:
  GitLibrary git_;
  TempFolder folder_;
  std::filesystem::path repo_path_ = folder_.path() / "data";
  Repository repo_{repo_path_};

  WriteResult write(const std::string& path, const std::string& bytes,
                    std::optional<std::string> sha = std::nullopt, const std::string& message = "m") {
    return repo_.write_file({path, bytes, message, std::move(sha)});
  }
};

}  // namespace

TEST_F(RepositoryTest, CreatesAnEmptyRepositoryOnMain) {
  EXPECT_FALSE(repo_.head());
  EXPECT_TRUE(std::filesystem::exists(repo_path_ / "HEAD"));
  std::ifstream head(repo_path_ / "HEAD");
  std::string line;
  std::getline(head, line);
  EXPECT_EQ(line, "ref: refs/heads/main");
}

TEST_F(RepositoryTest, NamesGitRefusesInATreeAreAnInvalidNameAndCommitNothing) {
  write("kept.json", "{}");
  const auto head = repo_.head();
  for (const char* path : {".git", "a/.git/b", "GIT~1/x", ".git ", "a/.git./b"}) {
    EXPECT_EQ(write(path, "x").outcome, WriteOutcome::InvalidName) << path;
    EXPECT_EQ(repo_.head(), head) << path;
  }
}

TEST_F(RepositoryTest, CompareAndSwapRules) {
  // Absent path: created, and a sha sent for it is ignored.
  const auto created = write("kwverify.json", R"({"a":1})", "0123456789012345678901234567890123456789");
  ASSERT_EQ(created.outcome, WriteOutcome::Created);
  EXPECT_EQ(created.commit.blob.id, kFirstSha);
  EXPECT_EQ(created.commit.blob.size, 7u);
  EXPECT_FALSE(created.commit.parent_id);
  EXPECT_EQ(repo_.head(), created.commit.commit_id);

  EXPECT_EQ(write("kwverify.json", R"({"a":2})").outcome, WriteOutcome::ShaMissing);
  EXPECT_EQ(write("kwverify.json", R"({"a":2})", "0000000000000000000000000000000000000000").outcome,
            WriteOutcome::ShaMismatch);
  EXPECT_EQ(write("kwverify.json", R"({"a":2})", "not-a-sha").outcome, WriteOutcome::ShaMismatch);
  EXPECT_EQ(repo_.head(), created.commit.commit_id) << "a refused write commits nothing";

  const auto replaced = write("kwverify.json", R"({"a":2})", kFirstSha, "second");
  ASSERT_EQ(replaced.outcome, WriteOutcome::Replaced);
  EXPECT_EQ(replaced.commit.parent_id, created.commit.commit_id);
  EXPECT_EQ(replaced.commit.message, "second");
  const auto stored = repo_.find_file(*repo_.head(), "kwverify.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(repo_.read_blob(stored->id), R"({"a":2})");
  // The old version is still readable by its sha.
  EXPECT_EQ(repo_.read_blob(kFirstSha), R"({"a":1})");
}

TEST_F(RepositoryTest, NestedPathsBuildTheirFoldersAndKeepOtherFiles) {
  ASSERT_EQ(write("top.json", "t").outcome, WriteOutcome::Created);
  ASSERT_EQ(write("uploads/a.png", "png").outcome, WriteOutcome::Created);
  ASSERT_EQ(write("gifs/deep/b.gif", "gif").outcome, WriteOutcome::Created);
  const auto head = *repo_.head();
  for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"top.json", "t"}, {"uploads/a.png", "png"}, {"gifs/deep/b.gif", "gif"}}) {
    const auto file = repo_.find_file(head, path);
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(repo_.read_blob(file->id), bytes);
  }
  EXPECT_FALSE(repo_.find_file(head, "uploads")) << "a folder is not a file";
  EXPECT_EQ(write("uploads", "x").outcome, WriteOutcome::NotAFile);
  EXPECT_EQ(write("top.json/inner", "x").outcome, WriteOutcome::NotAFile);
}

TEST_F(RepositoryTest, OfConcurrentWritesWithOneShaExactlyOneWins) {
  ASSERT_EQ(write("Chating.json", "[]").outcome, WriteOutcome::Created);
  const auto base_sha = repo_.find_file(*repo_.head(), "Chating.json")->id;

  constexpr int kWriters = 8;
  std::vector<WriteResult> results(kWriters);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      results[i] = write("Chating.json", "[" + std::to_string(i) + "]", base_sha);
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();

  int winners = 0;
  std::string winning_bytes;
  for (int i = 0; i < kWriters; ++i) {
    if (results[i].outcome == WriteOutcome::Replaced) {
      ++winners;
      winning_bytes = "[" + std::to_string(i) + "]";
    } else {
      EXPECT_EQ(results[i].outcome, WriteOutcome::ShaMismatch);
    }
  }
  EXPECT_EQ(winners, 1);
  const auto stored = repo_.find_file(*repo_.head(), "Chating.json");
  EXPECT_EQ(repo_.read_blob(stored->id), winning_bytes);
}

TEST(RepositoryFolder, OneStoreAtATimeAndReopeningKeepsTheHistory) {
  GitLibrary git;
  TempFolder folder;
  const auto path = folder.path() / "data";
  std::string commit_id;
  {
    Repository first(path);
    commit_id = first.write_file({"kwverify.json", "{}", "m", std::nullopt}).commit.commit_id;
    EXPECT_THROW(Repository second(path), std::runtime_error);
  }
  const Repository reopened(path);
  EXPECT_EQ(reopened.head(), commit_id);
}

TEST(RepositoryFolder, AStaleBranchLockLeftByACrashDoesNotBlockWrites) {
  GitLibrary git;
  TempFolder folder;
  const auto path = folder.path() / "data";
  std::string sha;
  {
    Repository first(path);
    sha = first.write_file({"a.json", "1", "m", std::nullopt}).commit.blob.id;
  }
  std::ofstream(path / "refs" / "heads" / "main.lock") << "0000000000000000000000000000000000000000\n";
  Repository reopened(path);
  EXPECT_EQ(reopened.write_file({"a.json", "2", "m", sha}).outcome, WriteOutcome::Replaced);
}

TEST(RepositoryFolder, RefusesAFolderThatHoldsSomethingElse) {
  GitLibrary git;
  TempFolder folder;
  std::ofstream(folder.path() / "notes.txt") << "not a repository";
  EXPECT_THROW(Repository repository(folder.path()), GitError);
}
