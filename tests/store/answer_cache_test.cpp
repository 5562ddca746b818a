/*
 * Checks that AnswerCache, sitting over a Repository, serves content requests from prepared
 * answers. It reuses an answer while its path is unchanged and prepares a new one once a write
 * changes it. Each case writes straight to the repository, then calls resolve for the path's
 * current state and contents_body for the answer. The cache therefore has to notice writes it did
 * not make itself. The cases cover single files, the byte limit with least recently used dropping,
 * and folder listings that depend only on their own subtree.
 */
#include <gtest/gtest.h>

#include "answer_cache.h"
#include "git_support.h"
#include "store_test_support.h"

using namespace plotnix::store;

TEST(AnswerCache, FollowsWritesAndKeepsUnchangedAnswers) {
  GitLibrary git;
  TempFolder folder;
  Repository repo(folder.path() / "data");
  // With an inline limit of 5 bytes, the three-byte texts "one" and "two" are sent inline and the
  // six bytes of big.bin are not.
  AnswerCache cache(repo, {"http://127.0.0.1:1", "o", "r"}, /*inline_limit=*/5);

  EXPECT_FALSE(cache.resolve("a.json"));
  const auto first = repo.write_file({"a.json", "one", "m", std::nullopt});
  auto file = cache.resolve("a.json");
  ASSERT_TRUE(file) << "an absent answer must not outlive the write that creates the file";
  // The ETag is the written blob's id in double quotes, so it follows the file's contents rather
  // than the commit.
  EXPECT_EQ(file->etag, "\"" + first.commit.blob.id + "\"");
  const auto body = cache.contents_body("a.json", *file);
  EXPECT_NE(body->find("\"content\":\"b25l\\n\""), std::string::npos) << *body;

  // Another file changes main; this file's prepared answer is reused as it is.
  repo.write_file({"b.json", "other", "m", std::nullopt});
  file = cache.resolve("a.json");
  EXPECT_EQ(cache.contents_body("a.json", *file), body);

  // The fourth field carries the blob id from the first write as the version being replaced, where
  // new files pass std::nullopt.
  repo.write_file({"a.json", "two", "m", first.commit.blob.id});
  file = cache.resolve("a.json");
  const auto changed = cache.contents_body("a.json", *file);
  EXPECT_NE(changed->find("\"content\":\"dHdv\\n\""), std::string::npos) << *changed;

  // Over the inline limit: no content, encoding "none".
  repo.write_file({"big.bin", "123456", "m", std::nullopt});
  const auto big = cache.contents_body("big.bin", *cache.resolve("big.bin"));
  EXPECT_NE(big->find("\"content\":\"\",\"encoding\":\"none\""), std::string::npos) << *big;
}

TEST(AnswerCache, StaysWithinItsBytesDroppingTheLeastRecentlyUsed) {
  GitLibrary git;
  TempFolder folder;
  Repository repo(folder.path() / "data");
  // At most 100 answers and 64 KiB in all. Each answer is near 14 KB, so only about four fit, and
  // reading 20 files must drop some.
  const AnswerCacheLimits limits{100, 64 * 1024};
  AnswerCache cache(repo, {"http://127.0.0.1:1", "o", "r"}, /*inline_limit=*/1024 * 1024, limits);
  const std::string bytes(10 * 1024, 'x');  // about 14 KB answered
  for (int i = 0; i < 20; ++i) repo.write_file({"f" + std::to_string(i), bytes, "m", std::nullopt});

  const auto read = [&](const std::string& path) { return cache.contents_body(path, *cache.resolve(path)); };
  const auto kept = read("f0");
  for (int i = 1; i < 20; ++i) {
    read("f" + std::to_string(i));
    read("f0");  // the file read most often stays
    // Checked after every round, not only at the end, so the limit holds at each step.
    EXPECT_LE(cache.byte_count(), limits.bytes);
  }
  EXPECT_LT(cache.entry_count(), 20u);
  EXPECT_EQ(read("f0"), kept) << "the recently used answer was kept";
  // f1 was read once early and not since, so it is among the dropped, and reading it again
  // rebuilds an answer for the right path.
  EXPECT_NE(read("f1")->find("\"path\":\"f1\""), std::string::npos) << "a dropped answer is made again";
}

TEST(AnswerCache, KeepsAFoldersListingUntilAFileInsideItChanges) {
  GitLibrary git;
  TempFolder folder;
  Repository repo(folder.path() / "data");
  AnswerCache cache(repo, {"http://127.0.0.1:1", "o", "r"}, /*inline_limit=*/1024);
  const auto gif = repo.write_file({"gifs/a.gif", "one", "m", std::nullopt});
  repo.write_file({"kwverify.json", "{}", "m", std::nullopt});

  const auto listing = [&](const std::string& path) { return cache.contents_body(path, *cache.resolve(path)); };
  const auto gifs = listing("gifs");
  const auto root = listing("");
  // A folder resolves to an entry that is not a file, and its listing carries each child's blob id
  // as sha.
  EXPECT_FALSE(cache.resolve("gifs")->is_file());
  EXPECT_NE(gifs->find("\"sha\":\"" + gif.commit.blob.id + "\""), std::string::npos) << *gifs;

  // A file outside the folder changes the root's tree only.
  const auto account = repo.write_file({"kwverify.json", "{\"a\":1}", "m", repo.find_file(*repo.head(), "kwverify.json")->id});
  EXPECT_EQ(listing("gifs"), gifs) << "the prepared listing is reused";
  EXPECT_NE(listing(""), root);
  EXPECT_NE(listing("")->find(account.commit.blob.id), std::string::npos);

  repo.write_file({"gifs/b.gif", "two", "m", std::nullopt});
  EXPECT_NE(listing("gifs")->find("\"path\":\"gifs/b.gif\""), std::string::npos);
}
