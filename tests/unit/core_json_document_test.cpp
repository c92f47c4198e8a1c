/*
 * Holds parse_json_document to the results of Json::parse on valid text, comparing both the values
 * and their dumps. Further tests fix which number kind a literal gets, and that text which is not
 * strict JSON gives an empty result instead of a partial value.
 */
#include <gtest/gtest.h>

#include "core/json_document.h"

namespace vantle {
namespace {

TEST(JsonDocument, ReadsWhatADocumentReaderReads) {
  // Includes the limits of 64-bit integers, a negative zero and an object that repeats a member
  // name.
  const char* texts[] = {
      R"({"kind":"invoke","cmd":"bw_unlock","args":{"password":"p\u00e4ss \"quoted\"\n"},"id":7})",
      R"({"op":"set_size","args":{"width":420.5,"height":-3,"big":18446744073709551615}})",
      R"([true,false,null,[],{},[[1,2],{"a":{"b":[]}}],-9223372036854775808,1e300,-0])",
      R"({"same":1,"other":2,"same":3})",
      R"("text")",
      "12",
  };
  for (const char* text : texts) {
    const auto read = parse_json_document(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, Json::parse(text)) << text;
    EXPECT_EQ(read->dump(), Json::parse(text).dump()) << text;  // order and number kinds too
  }
}

// 5 is unsigned and -5 signed, while the twenty-digit negative number fits no 64-bit integer and
// becomes a float.
TEST(JsonDocument, NumbersKeepTheirKind) {
  const auto read = parse_json_document("[5,-5,5.5,-99999999999999999999]");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE((*read)[0].is_number_unsigned());
  EXPECT_TRUE((*read)[1].is_number_integer() && !(*read)[1].is_number_unsigned());
  EXPECT_EQ((*read)[1].get<int>(), -5);
  EXPECT_TRUE((*read)[2].is_number_float());
  EXPECT_TRUE((*read)[3].is_number_float());
}

// Besides broken syntax this covers a byte that is not UTF-8 and a number too large for a double.
TEST(JsonDocument, TextThatIsNotStrictJsonIsNothing) {
  for (const char* text : {"", "{", R"({"a":1,})", "[1] [2]", "{'a':1}", "[\"\xFF\"]", "[1e999]"}) {
    EXPECT_FALSE(parse_json_document(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace vantle
