/*
 * Measures and cuts the area's UTF-8 text in UTF-16 units, decoding it from the start on each call
 * so that highlight, line and word ranges count offsets as the platform does. wordAt scans only
 * within the range lineAt returns.
 */
#include "Platform/Simulated/SimTextArea.hpp"

#include "Platform/Utf8.hpp"

namespace velvix::sim {

namespace {
std::int64_t units(char32_t c) {
  // Characters beyond U+FFFF take a surrogate pair: an emoji counts 2, an accented letter 1.
  return c >= 0x10000 ? 2 : 1;
}

std::int64_t units(std::string_view text) {
  std::int64_t n = 0;
  for (char32_t c : utf8::decode(text)) n += units(c);
  return n;
}
}  // namespace

std::int64_t SimTextArea::length16() const {
  return units(text);
}

bool SimTextArea::highlight(std::string_view part) {
  // The byte offset of the last occurrence becomes units by measuring the text before it.
  const auto at = text.rfind(part);
  if (part.empty() || at == std::string::npos) return false;
  selection = {units(std::string_view(text).substr(0, at)), units(part)};
  return true;
}

platform::AXRange SimTextArea::lineAt(std::int64_t at) const {
  std::int64_t start = 0, offset = 0;
  for (char32_t c : utf8::decode(text)) {
    if (c == U'\n') {
      // An offset on the line feed itself belongs to the line it ends.
      if (at <= offset) return {start, offset - start};
      start = offset + 1;
    }
    offset += units(c);
  }
  return {start, offset - start};
}

platform::AXRange SimTextArea::wordAt(std::int64_t at) const {
  const platform::AXRange line = lineAt(at);
  std::int64_t index = 0;
  std::optional<std::int64_t> start;  // of the word being read
  for (char32_t c : utf8::decode(text)) {
    const std::int64_t here = index;
    index += units(c);
    if (here < line.location) continue;
    // Only characters of the line holding `at` are read; a space or tab ends a word.
    if (here >= line.location + line.length) break;
    if (c == U' ' || c == U'\t') {
      if (start && *start <= at && at < here) return {*start, here - *start};
      start.reset();
    } else if (!start) {
      start = here;
    }
  }
  // A word that runs to the line's end; otherwise an empty range at `at`.
  if (start && *start <= at) return {*start, line.location + line.length - *start};
  return {at, 0};
}

std::optional<std::string> SimTextArea::slice(platform::AXRange range) const {
  if (range.location < 0 || range.length < 0 || range.location + range.length > length16())
    return std::nullopt;
  std::u32string out;
  std::int64_t at = 0;
  for (char32_t c : utf8::decode(text)) {
    // A character is kept when its first unit lies in the range, so a range starting between a
    // pair's two units leaves that character out.
    if (at >= range.location && at < range.location + range.length) out.push_back(c);
    at += units(c);
  }
  return utf8::encode(out);
}

}  // namespace velvix::sim
