/*
 * Checks what a temporary name depends on, namely folder, file name and attempt, and that a
 * writer's tries don't repeat one another.
 */
#include "services/temporary_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace karv {
namespace {

TEST(TemporaryNameFor, StandsInThePathsFolderAndDependsOnTheNameAndAttemptOnly) {
  char a[64], b[64], c[64];
  TemporaryNameFor(a, sizeof a, "out/dir/big.001", 0);
  TemporaryNameFor(b, sizeof b, "other/big.001", 0);
  TemporaryNameFor(c, sizeof c, "out/dir/big.002", 0);
  ASSERT_EQ(std::strlen(a), std::strlen("out/dir/.karv-") + 6);
  EXPECT_EQ(std::string(a, 14), "out/dir/.karv-");
  // Skips "out/dir/" (8 characters) and "other/" (6), leaving ".karv-" and the tag.
  EXPECT_STREQ(a + 8, b + 6);  // same name, another folder: the same tag
  EXPECT_STRNE(a, c);
  char bare[32];
  TemporaryNameFor(bare, sizeof bare, "big.001", 3);
  EXPECT_EQ(std::string(bare, 6), ".karv-");
}

TEST(TemporaryNameFor, EveryTryIsAnotherName) {
  std::set<std::string> names;
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    char n[64];
    TemporaryNameFor(n, sizeof n, "t/a.bin", i);
    names.insert(n);
  }
  // The set drops repeats, so a full count means no two tries shared a name.
  EXPECT_EQ(names.size(), static_cast<size_t>(kTemporaryNameTries));
}

}  // namespace
}  // namespace karv
