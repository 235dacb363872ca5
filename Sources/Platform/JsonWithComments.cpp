/*
 * Reads and edits JSON text that may hold comments and trailing commas. blankAll turns comments, a
 * leading byte order mark and trailing commas into spaces of the same length and keeps every line
 * break, so an offset found in the blanked copy points at the same place in the original. scan
 * walks the blanked copy's one top-level object and records each member's key, value span and
 * comma. parse, members, withMember and withoutMember all build on these two, and the edits splice
 * into the original text, so comments and layout elsewhere stay as they were.
 */
#include "Platform/JsonWithComments.hpp"

#include "Platform/JsonNesting.hpp"

namespace velvix::platform::jsonc {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Past the string that opens at `from`, or the text's end when it never closes.
std::size_t stringEnd(std::string_view text, std::size_t from) {
  // A backslash skips the character after it, so an escaped quote never closes the string: for
  // `"a\"b"` from 0 the quote at 3 is skipped and 6 is returned.
  for (std::size_t k = from + 1; k < text.size(); ++k) {
    if (text[k] == '\\')
      ++k;
    else if (text[k] == '"')
      return k + 1;
  }
  return text.size();
}

void blank(std::string& text, std::size_t from, std::size_t to) {
  // Line breaks survive, so indentBefore and the line-based edits still find the same lines in the
  // blanked copy; `to` past the end is clamped.
  for (std::size_t k = from; k < to && k < text.size(); ++k)
    if (text[k] != '\n' && text[k] != '\r') text[k] = ' ';
}

// The blanked text, and where the trailing commas stood.
struct Blanked {
  std::string text;
  std::vector<std::size_t> trailingCommas;
};

Blanked blankAll(std::string_view original) {
  Blanked out{std::string(original), {}};
  std::string& text = out.text;
  if (text.starts_with(kByteOrderMark)) blank(text, 0, kByteOrderMark.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"') {
      i = stringEnd(text, i);
    } else if (text.compare(i, 2, "//") == 0) {
      const std::size_t end = text.find('\n', i);
      const std::size_t to = end == std::string::npos ? text.size() : end;
      blank(text, i, to);
      i = to;
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      const std::size_t to = end == std::string::npos ? text.size() : end + 2;
      blank(text, i, to);
      i = to;
    } else {
      ++i;
    }
  }
  // Comments are blanks now: a comma with nothing but blanks before a closing bracket ends a list.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"') {
      i = stringEnd(text, i);
      continue;
    }
    if (text[i] == ',') {
      std::size_t next = i + 1;
      while (next < text.size() && isBlank(text[next])) ++next;
      if (next < text.size() && (text[next] == ']' || text[next] == '}')) {
        text[i] = ' ';
        // Recorded so withMember can place a new member after a trailing comma the original still
        // holds.
        out.trailingCommas.push_back(i);
      }
    }
    ++i;
  }
  return out;
}

// `b` must already be blanked. Anything but one object with string keys, a non-empty value for
// each key, and only blanks after the closing brace gives nothing; `closing` receives the offset
// of that brace.
std::optional<std::vector<Member>> scan(std::string_view b, std::size_t* closing) {
  std::vector<Member> found;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < b.size() && isBlank(b[i])) ++i;
  };
  skip();
  if (i >= b.size() || b[i] != '{') return std::nullopt;
  ++i;
  for (;;) {
    skip();
    if (i >= b.size()) return std::nullopt;
    if (b[i] == '}') break;
    if (b[i] != '"') return std::nullopt;
    Member member;
    member.begin = i;
    i = stringEnd(b, i);
    // The key is decoded by the library without exceptions, so escapes come out as characters and
    // a malformed key fails is_string.
    const auto key = nlohmann::json::parse(b.substr(member.begin, i - member.begin), nullptr, false);
    if (!key.is_string()) return std::nullopt;
    member.key = key.get<std::string>();
    skip();
    if (i >= b.size() || b[i] != ':') return std::nullopt;
    ++i;
    skip();
    member.valueBegin = i;
    std::size_t depth = 0;
    // Brackets outside strings are counted, so a comma or closing bracket at depth zero ends the
    // value: for `[1,2]}` the comma is inside depth one and the value stops at the brace.
    while (i < b.size()) {
      const char c = b[i];
      if (c == '"') {
        i = stringEnd(b, i);
        continue;
      }
      if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        // A closing bracket at depth zero is the object's own brace.
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
      ++i;
    }
    if (i >= b.size()) return std::nullopt;
    member.valueEnd = i;
    while (member.valueEnd > member.valueBegin && isBlank(b[member.valueEnd - 1])) --member.valueEnd;
    if (member.valueEnd == member.valueBegin) return std::nullopt;
    const bool comma = b[i] == ',';
    if (comma) member.comma = i++;
    found.push_back(std::move(member));
    if (!comma) {
      if (b[i] != '}') return std::nullopt;
      break;
    }
  }
  if (closing) *closing = i;
  for (std::size_t k = i + 1; k < b.size(); ++k)
    if (!isBlank(b[k])) return std::nullopt;
  return found;
}

std::string lineEndOf(std::string_view text) {
  const std::size_t end = text.find('\n');
  // CRLF only when the first line break is preceded by a carriage return; text without a line
  // break gets a plain line feed.
  return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

// The blanks before `at` on its line, when only blanks stand there.
std::optional<std::string> indentBefore(std::string_view b, std::string_view text, std::size_t at) {
  // A member on the text's first line has no line start to measure from and gets nothing. For `{\n
  // "a": 1}` with `at` 4 the line starts at 2 and the indent is two spaces.
  const std::size_t lineStart = b.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
  if (lineStart == std::string_view::npos) return std::nullopt;
  for (std::size_t k = from; k < at; ++k)
    if (b[k] != ' ' && b[k] != '\t') return std::nullopt;
  return std::string(text.substr(from, at - from));
}

// The value as the member's line holds it: a list or an object laid out under the key's indent.
std::string render(const nlohmann::json& value, const std::optional<std::string>& indent,
                   const std::string& lineEnd) {
  using Json = nlohmann::json;
  // Scalars, empty containers, or a key with no indent of its own come out on one line; invalid
  // UTF-8 is replaced instead of throwing.
  if (!value.is_structured() || value.empty() || !indent)
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string laidOut = value.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string out;
  // Each line of the two-space layout is prefixed with the key's indent and ends with the file's
  // own line end.
  for (char c : laidOut) {
    if (c == '\n')
      out += lineEnd + *indent;
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string blanked(std::string_view text) {
  return blankAll(text).text;
}

nlohmann::json parse(std::string_view text, std::size_t maxDepth) {
  const std::string b = blanked(text);
  // Too deep a nesting is refused before the parser sees it, with the same discarded value a parse
  // failure gives.
  if (jsonNestingDepth(b) > maxDepth) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(b, nullptr, false);
}

std::optional<std::vector<Member>> members(std::string_view text, std::size_t* closing) {
  return scan(blanked(text), closing);
}

std::optional<std::string> withMember(std::string_view text, const std::string& key,
                                      const nlohmann::json& value) {
  const Blanked b = blankAll(text);
  std::size_t closing = 0;
  const auto found = scan(b.text, &closing);
  if (!found) return std::nullopt;
  const std::string lineEnd = lineEndOf(text);
  std::string out(text);
  bool replaced = false;
  // Every member with the key is replaced, duplicates included; going from last to first keeps the
  // earlier offsets valid after each splice.
  for (auto m = found->rbegin(); m != found->rend(); ++m) {
    if (m->key != key) continue;
    out.replace(m->valueBegin, m->valueEnd - m->valueBegin,
                render(value, indentBefore(b.text, text, m->begin), lineEnd));
    replaced = true;
  }
  if (replaced) return out;

  const std::string name = nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // For `{}` the member goes after the opening brace with a two-space indent, and a line end is
  // added so the brace closes on its own line: `{\n  "k": 1\n}`.
  if (found->empty()) {
    const std::size_t opening = b.text.find('{');
    const std::string indent = "  ";
    const bool oneLine = b.text.find('\n', opening) > closing;
    out.insert(opening + 1, lineEnd + indent + name + ": " + render(value, indent, lineEnd) +
                                (oneLine ? lineEnd : std::string()));
    return out;
  }
  const Member& last = found->back();
  std::optional<std::size_t> trailing;
  // Only the last trailing comma between the last value and the closing brace counts.
  for (std::size_t at : b.trailingCommas)
    if (at >= last.valueEnd && at < closing) trailing = at;
  const std::size_t lineBreak = b.text.find('\n', last.valueEnd);
  const auto indent = indentBefore(b.text, text, last.begin);
  // A missing line break (npos) or one past the brace counts as a one-line layout.
  if (!indent || lineBreak >= closing) {
    // Laid out on one line: the new member follows the last one there.
    const std::size_t at = trailing ? *trailing + 1 : last.valueEnd;
    out.insert(at, std::string(trailing ? " " : ", ") + name + ": " + render(value, std::nullopt, lineEnd));
    return out;
  }
  // A line of its own after the last member's line, which gains a comma if it has none.
  out.insert(lineBreak + 1,
             *indent + name + ": " + render(value, indent, lineEnd) + (trailing ? "," : "") + lineEnd);
  if (!trailing) out.insert(last.valueEnd, ",");
  return out;
}

std::optional<std::string> withoutMember(std::string_view text, const std::string& key) {
  std::string out(text);
  for (;;) {
    // Each pass removes one member and scans again, as the erase shifts every offset after it; the
    // loop ends when no member has the key.
    const Blanked b = blankAll(out);
    const auto found = scan(b.text, nullptr);
    if (!found) return std::nullopt;
    std::size_t index = 0;
    while (index < found->size() && (*found)[index].key != key) ++index;
    if (index == found->size()) return out;
    const Member& m = (*found)[index];
    std::size_t from = m.begin;
    std::size_t to = m.comma != std::string_view::npos ? m.comma + 1 : m.valueEnd;
    // A member alone on its line goes with the line (and a comment after it there).
    const std::size_t lineEnd = b.text.find('\n', to);
    if (indentBefore(b.text, out, from) && lineEnd != std::string::npos) {
      bool restBlank = true;
      for (std::size_t k = to; k < lineEnd; ++k) restBlank = restBlank && isBlank(b.text[k]);
      if (restBlank) {
        // indentBefore found a line break before `from`, so `from - 1` stays in range.
        from = b.text.rfind('\n', from - 1) + 1;
        to = lineEnd + 1;
      }
    }
    out.erase(from, to - from);
    // The member before a removed last one keeps no comma that nothing follows.
    if (m.comma == std::string_view::npos && index > 0) out.erase((*found)[index - 1].comma, 1);
  }
}

}  // namespace velvix::platform::jsonc
