// Which keys type a text: the layout's own keys (Shift for the second
// level), spare keys bound for what the layout lacks, and batches once the
// spare keys run out.
#include "gtk/key_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantle {
namespace {

// A few keys of a German layout: z and y swapped, ß plain, ? and " with
// Shift, @ only at the third level (absent here), Tab.
const std::vector<KeySlot> GERMAN = {
    {29, 0, U'z'},
    {29, 1, U'Z'},
    {52, 0, U'y'},
    {52, 1, U'Y'},
    {20, 0, U'ß'},
    {20, 1, U'?'},
    {11, 1, U'"'},
    {11, 0, U'2'},
    {23, 0, U'\t'},
    {65, 0, U' '},
    // The same character on a second key at the Shift level: the plain one wins.
    {60, 1, U'2'},
};

struct Batch {
  std::u32string bindings;
  std::vector<char32_t> strokes;
};

std::vector<Batch> batches_of(const KeyPlan& plan) {
  std::vector<Batch> out;
  for (const KeyBatch& batch : plan.batches) {
    out.push_back(
        Batch{std::u32string(batch.bindings.view()),
              std::vector<char32_t>(batch.strokes.view().begin(), batch.strokes.view().end())});
  }
  return out;
}

constexpr char32_t shifted(char32_t keycode) { return keycode | SHIFT_BIT; }

TEST(KeyPlan, UsesTheLayoutsKeysAndBindsSpareKeysForTheRest) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> spare;
    std::u32string text;
    std::vector<Batch> expected;
  };
  const Case cases[] = {
      {"plain and Shift levels", {250, 249}, U"zY?", {{U"", {29, shifted(52), shifted(20)}}}},
      {"the plain key wins over a shifted one", {250}, U"2", {{U"", {11}}}},
      {"Tab between fields", {250}, U"z\ty", {{U"", {29, 23, 52}}}},
      {"missing characters share their spare key",
       {250, 249},
       U"@z@€",
       {{U"@€", {250, 29, 250, 249}}}},
      {"more missing characters than spare keys: batches",
       {250, 249},
       U"@€ßä@",
       {{U"@€", {250, 249, 20}}, {U"ä@", {250, 249}}}},
      {"nothing missing binds nothing", {}, U"ß \"", {{U"", {20, 65, shifted(11)}}}},
      {"a missing character without spare keys: no plan", {}, U"z@", {}},
      {"an empty text", {250}, U"", {{U"", {}}}},
  };
  for (const Case& c : cases) {
    const auto got = batches_of(plan_keys(GERMAN, c.spare, c.text));
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bindings, c.expected[i].bindings) << c.name << " batch " << i;
      EXPECT_EQ(got[i].strokes, c.expected[i].strokes) << c.name << " batch " << i;
    }
  }
}

}  // namespace
}  // namespace vantle
