/*
 * Covers three small building blocks: the JSON form of command errors, the wiping of secret
 * strings, and a lock that guards a value. The wiping tests look at the raw bytes, since an empty
 * size alone would not show that the content is gone. The lock tests include a holder that leaves
 * by an exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/command_error.h"
#include "core/guarded.h"
#include "core/secret_string.h"

namespace vantle {
namespace {

TEST(CommandError, SerialisesKindThenMessageEvenWhenEmpty) {
  // Comparing the dumped text fixes the member order too, and shows that an empty message is still
  // written.
  EXPECT_EQ(command_error(ErrorKind::failed, "").to_json().dump(),
            R"({"kind":"failed","message":""})");
  EXPECT_EQ(command_error(ErrorKind::missing, "x").to_json().dump(),
            R"({"kind":"missing","message":"x"})");
}

// The words pages compare against: each kind's text exactly.
TEST(CommandError, EachKindHasItsWord) {
  const std::pair<ErrorKind, const char*> cases[] = {
      {ErrorKind::failed, "failed"},
      {ErrorKind::missing, "missing"},
      {ErrorKind::spawn_failed, "spawn_failed"},
      {ErrorKind::invalid_input, "invalid_input"},
      {ErrorKind::invalid_output, "invalid_output"},
      {ErrorKind::unauthenticated, "unauthenticated"},
      {ErrorKind::missing_field, "missing_field"},
  };
  for (const auto& [kind, word] : cases) {
    EXPECT_EQ(command_error(kind, "m").to_json()["kind"], word) << word;
  }
}

TEST(SecretString, WipeStringClearsTheWholeBuffer) {
  std::string text(64, 'k');
  text.resize(3);  // capacity keeps the old bytes beyond size
  // The pointer and capacity are taken before wiping, and the loop reads through them, so
  // wipe_string has to clear the buffer in place and keep it allocated.
  const char* buffer = text.data();
  const std::size_t capacity = text.capacity();
  wipe_string(text);
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
  EXPECT_TRUE(text.empty());
}

TEST(SecretString, TakeWipesTheSourceAndMovesLeaveNothingBehind) {
  std::string source = "correct horse battery staple";
  SecretString secret = SecretString::take(source);
  EXPECT_EQ(secret.view(), "correct horse battery staple");
  EXPECT_TRUE(source.empty());
  // Reads the first byte itself, which must be zero in addition to the size being zero.
  EXPECT_EQ(std::strlen(source.data()), 0u);

  SecretString moved = std::move(secret);
  EXPECT_TRUE(secret.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(std::string(moved.c_str()), "correct horse battery staple");
  EXPECT_EQ(moved.clone(), moved);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_STREQ(moved.c_str(), "");
}

TEST(Guarded, LockGivesAccessAndReleases) {
  Guarded<int> record("test lock poisoned", 1);
  record.with([](int& v) { v += 1; });
  // The second call gets in only because the first released the lock; 1 raised by 1 gives 2.
  EXPECT_EQ(record.with([](int& v) { return v; }), 2);
}

TEST(GuardedDeathTest, HolderLeavingByExceptionPoisonsTheNextLock) {
  Guarded<int> record("vault lock poisoned", 0);
  try {
    record.with([](int&) -> int { throw std::runtime_error("fault"); });
  } catch (const std::runtime_error&) {
  }
  // The process ends with the record's own message. EXPECT_DEATH runs the call in a child process,
  // so the test run itself goes on.
  EXPECT_DEATH(record.with([](int& v) { return v; }), "vault lock poisoned");
}

}  // namespace
}  // namespace vantle
