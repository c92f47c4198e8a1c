/*
 * Exercises SecretString from small heap buffers up to large ones in pages of their own. Content
 * is checked across growth, moves, cloning and slicing. The page tests then read /proc/self/smaps
 * to see how the kernel treats a buffer's mapping, and compare locked_secret_bytes() before and
 * after to see that the count is kept right.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/secret_pages.h"
#include "core/secret_string.h"

namespace vantle {
namespace {

TEST(SecretBuffer, KeepsContentAcrossGrowthAndMoves) {
  SecretString bytes;
  std::string expected;
  // Adding one byte at a time makes the buffer grow repeatedly, and each growth must carry the
  // earlier bytes over.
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
  // Clearing the source after cloning shows that the clone has bytes of its own.
  assigned.clear();
  EXPECT_TRUE(assigned.empty());
  EXPECT_EQ(copy.view(), expected);
  assigned.append("again");
  EXPECT_EQ(assigned.view(), "again");

  // The vector outgrows its storage several times on the way to 40 elements, so the strings have
  // to survive being relocated.
  std::vector<SecretString> list;
  for (int i = 0; i < 40; ++i) list.emplace_back(std::to_string(i));
  EXPECT_EQ(list[0].view(), "0");
  EXPECT_EQ(list[39].view(), "39");
}

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string mapping_flags(const void* address) {
  const auto at = reinterpret_cast<unsigned long>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long start = 0;
    unsigned long end = 0;
    // A mapping's header starts with two hexadecimal addresses joined by a dash, and its first
    // colon comes later, in the device number. The attribute lines that follow, such as `Rss:`, do
    // not match, so `inside` keeps its value until the next header.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(':') > 8) {
      // The end address is exclusive.
      inside = start <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

// Compares whole words, so a two-letter flag is not found inside a longer word.
bool has_flag(const std::string& flags, const std::string& flag) {
  std::istringstream words(flags);
  std::string word;
  while (words >> word) {
    if (word == flag) return true;
  }
  return false;
}

// Large buffers are kept out of core files and, within RLIMIT_MEMLOCK, out of
// swap; what was locked is counted back when they go.
TEST(SecretBuffer, GrowsPastThePageAndTheLockLimitWithItsContent) {
  // From the heap to pages of its own, then past RLIMIT_MEMLOCK (8 MiB by
  // default), where the pages are moved rather than copied.
  SecretString bytes;
  std::string chunk(64 * 1024, '\0');
  // 320 chunks of 64 KiB make 20 MiB, well past an 8 MiB limit. Neighbouring chunks have different
  // letters, so a shifted or lost chunk shows up in the checks of first and last bytes below.
  for (int i = 0; i < 320; ++i) {
    std::fill(chunk.begin(), chunk.end(), static_cast<char>('A' + i % 26));
    bytes.append(chunk);
  }
  ASSERT_EQ(bytes.size(), std::size_t{320} * 64 * 1024);
  for (std::size_t i = 0; i < 320; ++i) {
    ASSERT_EQ(bytes[i * 64 * 1024], static_cast<char>('A' + i % 26)) << i;
    ASSERT_EQ(bytes[i * 64 * 1024 + 64 * 1024 - 1], static_cast<char>('A' + i % 26)) << i;
  }
  EXPECT_EQ(bytes.c_str()[bytes.size()], '\0');
}

// The text has 9 bytes. A length that runs past the end is cut, so offset 5 with length 100 keeps
// the 4 bytes `[1]}`, and an offset past the end leaves nothing.
TEST(SecretBuffer, KeepsASliceInPlace) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::size_t length;
    std::string_view expected;
  };
  const Case cases[] = {
      {"middle", 5, 3, "[1]"},
      {"from the start", 0, 5, "{\"a\":"},
      {"to the end", 8, 1, "}"},
      {"all", 0, 9, "{\"a\":[1]}"},
      {"nothing", 3, 0, ""},
      {"length past the end", 5, 100, "[1]}"},
      {"offset past the end", 20, 2, ""},
  };
  for (const Case& c : cases) {
    SecretString text("{\"a\":[1]}");
    text.keep(c.offset, c.length);
    EXPECT_EQ(text.view(), c.expected) << c.name;
    // Measures up to the terminator, so bytes left over behind the slice would show here.
    EXPECT_EQ(std::string_view(text.c_str()), c.expected) << c.name << ": not terminated";
    // Appending must continue at the new end and not at the old one.
    text.append("+");
    EXPECT_EQ(text.view(), std::string(c.expected) + "+") << c.name;
  }
}

TEST(SecretPages, LargeBuffersAreLockedWithinTheLimitAndNeverDumped) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t before = locked_secret_bytes();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &saved), 0);
  {
    SecretString small("short secret");
    SecretString large(std::string(2 * page, 'x'));
    EXPECT_EQ(large.view(), std::string(2 * page, 'x'));
    const std::string large_flags = mapping_flags(large.data());
    // In VmFlags, `dd` marks a mapping left out of core dumps and `lo` one that is locked in
    // memory.
    EXPECT_TRUE(has_flag(large_flags, "dd")) << large_flags;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers turn mlock into a no-op that reports success.
    EXPECT_TRUE(has_flag(large_flags, "lo")) << large_flags;
#endif
    // At least two pages, as the buffer may take more than its content needs.
    EXPECT_GE(locked_secret_bytes(), before + 2 * page);
    EXPECT_FALSE(has_flag(mapping_flags(small.data()), "lo")) << "a small buffer shares the heap";

    // Past the limit a buffer is still made, only not locked.
    rlimit tight = saved;
    // Leaves room for one more page, so the four-page buffer below cannot be locked. Only the soft
    // limit is lowered, which is why it can be raised again afterwards.
    tight.rlim_cur = locked_secret_bytes() + page;
    ASSERT_EQ(setrlimit(RLIMIT_MEMLOCK, &tight), 0);
    const std::size_t locked = locked_secret_bytes();
    SecretString over(std::string(4 * page, 'y'));
    EXPECT_EQ(over.view(), std::string(4 * page, 'y'));
    const std::string over_flags = mapping_flags(over.data());
    EXPECT_TRUE(has_flag(over_flags, "dd")) << over_flags;
    EXPECT_FALSE(has_flag(over_flags, "lo")) << over_flags;
    // A buffer that could not be locked must not be counted, or the total would be wrong once it
    // is freed.
    EXPECT_EQ(locked_secret_bytes(), locked);
    ASSERT_EQ(setrlimit(RLIMIT_MEMLOCK, &saved), 0);
  }
  // The buffers were destroyed at the end of the block, so the count has to be back at its
  // starting value.
  EXPECT_EQ(locked_secret_bytes(), before);
}

}  // namespace
}  // namespace vantle
