/*
 * Pins the element reader from two sides: which texts it accepts, compared one by one with
 * nlohmann's own `accept`, and which members it notes on the way. The second test reads two
 * elements with one reader, because a reader is reused and must not let a member of one element
 * show up in the next.
 */
#include "store/run_record_element.h"

#include <gtest/gtest.h>

namespace tidora::service::store {
namespace {

using nlohmann::json;

// Whatever a general parser accepts as one value the reader accepts, and nothing else.
TEST(ElementReaderTest, AcceptsExactlyWhatAStrictJsonParserAccepts) {
  const std::vector<std::string> texts = {
      R"({"id":"a","n":[1,-0,2.5e-3,1E+2,{"x":null}],"t":true,"f":false})",
      R"( { "id" : "a" } )",
      R"([])",
      R"({})",
      R"("x")",
      R"(0)",
      R"(-12.5)",
      R"(null)",
      R"({"s":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
      "{\"s\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}",
      // Not JSON:
      "",
      " ",
      R"({"id":"a",})",
      R"({"id":"a"]})",
      R"([1,])",
      R"([1 2])",
      R"({"a" 1})",
      R"({a:1})",
      R"({"id":"a"}x)",
      R"({"id":"a"}{})",
      R"(01)",
      R"(1.)",
      R"(.5)",
      R"(-)",
      R"(1e)",
      R"(+1)",
      R"(0x1)",
      R"(tru)",
      R"(truee)",
      R"(nul)",
      R"(NaN)",
      R"("abc)",
      R"("\x")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\ud83d")",
      R"("\ude00")",
      R"("\ud83d\u0041")",
      "\"a\tb\"",
      std::string("\"a\0b\"", 5),
      "\"\xc3\"",
      "\"\xc0\xaf\"",
      "\"\xe0\x80\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xff\"",
      "\"\x80\"",
      R"({"a":[{"b":[}]})",
      R"([[[[[]]]]])",
      R"([[[[[]]]])",
      R"({"a":{"b":{"c":{}}}})",
      "/*c*/1",
  };
  // The expected answer comes from `accept`, not from a text's place in the list: five balanced
  // pairs of brackets, near the end, are valid.
  for (const auto& text : texts) {
    ElementReader reader({"id"});
    EXPECT_EQ(reader.read(text), json::accept(text)) << text;
  }
}

TEST(ElementReaderTest, NotesTheLastValueOfEachWantedMemberDecoded) {
  ElementReader reader({"id", "item", "item.id", "level"});
  ASSERT_TRUE(reader.read(R"({"id":"first","item":{"id":"old"},"list":[{"id":"deep"}],)"
                          R"("item":{"x":1},"i\u0064":"caf\u00e9","level":3,"deep":{"item":{"id":"no"}}})"));
  EXPECT_EQ(reader.root(), json::value_t::object);
  ASSERT_NE(reader.find("id"), nullptr);
  EXPECT_EQ(reader.find("id")->text, "caf\xc3\xa9");
  ASSERT_NE(reader.find("item"), nullptr);
  EXPECT_EQ(reader.find("item")->type, json::value_t::object);
  // The later `item` has no id: the earlier one's does not count.
  EXPECT_EQ(reader.find("item.id"), nullptr);
  EXPECT_EQ(reader.find("level")->type, json::value_t::number_integer);
  // Read again, the reader forgets the earlier element.
  ASSERT_TRUE(reader.read(R"(["id"])"));
  EXPECT_EQ(reader.root(), json::value_t::array);
  // Here `id` is a text in an array, not a key, so a hit could only be left over from the first
  // read.
  EXPECT_EQ(reader.find("id"), nullptr);
}

}  // namespace
}  // namespace tidora::service::store
