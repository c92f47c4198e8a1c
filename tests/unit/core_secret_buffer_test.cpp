#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/secret_string.h"

namespace vantle {
namespace {

TEST(SecretBuffer, KeepsContentAcrossGrowthAndMoves) {
  SecretString bytes;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    bytes.push_back(c);
    expected.push_back(c);
  }
  bytes.append("tail");
  expected += "tail";
  EXPECT_EQ(bytes.view(), expected);

  SecretString moved(std::move(bytes));
  EXPECT_EQ(moved.view(), expected);
  EXPECT_TRUE(bytes.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined

  SecretString assigned("old");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.view(), expected);

  const SecretString copy = assigned.clone();
  assigned.clear();
  EXPECT_TRUE(assigned.empty());
  EXPECT_EQ(copy.view(), expected);
  assigned.append("again");
  EXPECT_EQ(assigned.view(), "again");

  std::vector<SecretString> list;
  for (int i = 0; i < 40; ++i) list.emplace_back(std::to_string(i));
  EXPECT_EQ(list[0].view(), "0");
  EXPECT_EQ(list[39].view(), "39");
}

}  // namespace
}  // namespace vantle
