#pragma once
// JSON as people write it by hand in their editors: line and block comments, a comma after the
// last entry of a list or object, a byte-order mark, CRLF line ends. Read as the editor means it,
// and changed member by member, so whatever the person wrote around the values (comments, order,
// layout) stays as it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velvix::platform::jsonc {

// `text` with its comments and its trailing commas turned into blanks, byte for byte as long as
// it was (line breaks kept), so a strict parser reads it and every position still points where it
// did. A string that never closes runs to the end.
std::string blanked(std::string_view text);

// The value `text` holds, comments and trailing commas allowed; discarded when it is not JSON
// even so. Texts nested deeper than `maxDepth` are discarded unparsed.
nlohmann::json parse(std::string_view text, std::size_t maxDepth = 64);

// One member of the top-level object of a text, by its positions in that text.
struct Member {
  std::string key;
  std::size_t begin = 0;                       // the key's opening quote
  std::size_t valueBegin = 0;                  // the value's first character
  std::size_t valueEnd = 0;                    // past the value's last character
  std::size_t comma = std::string_view::npos;  // the comma that follows it, a real one
};
// The members of the object that `text` holds as a whole, in order; nothing when the text is no
// such object. `closing` receives the position of its closing brace.
std::optional<std::vector<Member>> members(std::string_view text, std::size_t* closing = nullptr);

// The object's text with `key` holding `value`: every member of that key has its value replaced,
// and a key it lacks is added after the last member, in the text's indentation and line ends.
// Nothing when the text is no object.
std::optional<std::string> withMember(std::string_view text, const std::string& key,
                                      const nlohmann::json& value);
// The object's text without any member of `key` (with the line it stood on, when it stood
// alone); nothing when the text is no object.
std::optional<std::string> withoutMember(std::string_view text, const std::string& key);

}  // namespace velvix::platform::jsonc
