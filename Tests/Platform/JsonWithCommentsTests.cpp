/*
 * Exercises reading and editing JSON that may carry comments and trailing commas. Parsing is
 * checked against plain JSON values, and the edits are checked as exact text, so every byte around
 * a changed member must survive.
 */
#include <gtest/gtest.h>

#include "Platform/JsonWithComments.hpp"

namespace velvix {
namespace {

namespace jsonc = platform::jsonc;
using Json = nlohmann::json;

TEST(JsonWithComments, ReadsWhatAPersonsEditorAccepts) {
  // The input mixes CRLF line ends, a line comment, a block comment holding quotes, a URL whose
  // "//" lies inside a string, and trailing commas in both a list and an object.
  const std::string handWritten =
      "\xEF\xBB\xBF// my settings\r\n{\r\n  \"a\": 1, /* why: \"quoted\" */\r\n  \"url\": "
      "\"http://x//y\",\r\n"
      "  \"list\": [\"p\", \"q\",],\r\n}\r\n";
  EXPECT_EQ(jsonc::parse(handWritten), (Json{{"a", 1}, {"url", "http://x//y"}, {"list", {"p", "q"}}}));
  // The blanked text has the same length as the input, so each offset in it stands for the same
  // offset in the original.
  EXPECT_EQ(jsonc::blanked(handWritten).size(), handWritten.size());
  // An unclosed object, a doubled comma, an unclosed block comment and two top-level values all
  // come back as a discarded value rather than throwing.
  for (const char* broken : {"{\"a\": 1", "{\"a\": 1,, }", "{\"a\": /* never closed }", "[1] [2]"})
    EXPECT_TRUE(jsonc::parse(broken).is_discarded()) << broken;
}

TEST(JsonWithComments, MembersChangeWithEverythingAroundThemKept) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // The result is dereferenced without a check, so this helper is only used where the edit must
  // succeed.
  auto set = [](std::string text, const std::string& key, const Json& value) {
    return *jsonc::withMember(text, key, value);
  };
  const std::vector<Case> cases = {
      {"replaced in place", "{\n  // limit\n  \"a\": 1, // mine\n  \"b\": true\n}\n",
       "{\n  // limit\n  \"a\": 7, // mine\n  \"b\": true\n}\n"},
      {"added after the last line", "{\n  \"b\": true // last\n}\n",
       "{\n  \"b\": true, // last\n  \"a\": 7\n}\n"},
      {"added after a trailing comma", "{\r\n\t\"b\": true,\r\n}\r\n",
       "{\r\n\t\"b\": true,\r\n\t\"a\": 7,\r\n}\r\n"},
      {"added on one line", "{\"b\": true}", "{\"b\": true, \"a\": 7}"},
      {"added to an empty object", "{}", "{\n  \"a\": 7\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = set(c.before, "a", 7);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(jsonc::parse(after)["a"], 7);
  }
  // A list is laid out under its key.
  EXPECT_EQ(set("{\n    \"b\": 1\n}", "ids", Json{"x", "y"}),
            "{\n    \"b\": 1,\n    \"ids\": [\n      \"x\",\n      \"y\"\n    ]\n}");

  // Removed with its line and its comment; the member before it gives up the comma nothing follows.
  EXPECT_EQ(*jsonc::withoutMember("{\n  \"a\": 1,\n  \"gone\": 2 // old\n}\n", "gone"), "{\n  \"a\": 1\n}\n");
  // Removing the first member on one line drops its comma but keeps the space that followed it.
  EXPECT_EQ(*jsonc::withoutMember("{\"gone\": 2, \"a\": 1}", "gone"), "{ \"a\": 1}");
  // A top-level array has no members to set, so the call fails.
  EXPECT_FALSE(jsonc::withMember("[1, 2]", "a", 1));
  EXPECT_FALSE(jsonc::withoutMember("{\"a\": 1", "a"));
}

}  // namespace
}  // namespace velvix
