#pragma once
// Reads how a script run ended: a clean run's standard output as lines (one record per line,
// blank lines dropped, spaces trimmed, empty fields kept), or, for anything else, the one log
// line that says why there is no answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/ScriptRunner.hpp"

namespace velvix {

class AppleScriptOutput {
 public:
  static constexpr std::size_t kErrorTextLength = 300;

  // The lines of an output, kept in the output as spans of it: an answer that lists every tab of
  // a large browser, tens of thousands of lines, is read without a string of its own for each.
  class Lines {
   public:
    Lines() = default;
    explicit Lines(std::string output);
    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view operator[](std::size_t index) const {
      return std::string_view(text_).substr(spans_[index].first, spans_[index].second);
    }
    // Each line as a view into this object, good while it lives where it is.
    std::vector<std::string_view> views() const;
    std::vector<std::string> strings() const;

   private:
    std::string text_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;  // offset, length
  };

  struct Reading {
    std::optional<std::vector<std::string>> lines;  // nothing when the run failed
    std::optional<std::string> failure;             // the log line of a failed run, when it says one
  };
  static Reading read(platform::ScriptOutcome outcome);
  // The same with the lines kept in the output, which the outcome hands over.
  struct KeptReading {
    std::optional<Lines> lines;
    std::optional<std::string> failure;
  };
  static KeptReading readKept(platform::ScriptOutcome outcome);
  // Output split at line feeds, each piece trimmed of spaces and carriage returns (never of the
  // tabs that separate its fields), pieces without a field's worth of text dropped.
  static std::vector<std::string> lines(const std::string& output);
  // A record's fields, split at tab characters.
  static std::vector<std::string> fields(const std::string& line);
};

}  // namespace velvix
