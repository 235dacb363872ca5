#pragma once
// The line editor of the shell that a simulated terminal window runs: it acts on the keys that
// reach the terminal as zsh's line editor does, with this program's shell integration when that
// is loaded (SimShellStartup) and as plain zsh otherwise, so the rewritten editing keys, and what
// adding the integration changes, can be seen at work. The editable line is the text after the
// prompt on the text area's last line; characters insert at the cursor, Control-A / Control-E move
// to the line's ends, Control-K kills forward, Control-U the whole line (back to its start with
// the integration), Control-underscore undoes, and Return starts a new prompt line. With the
// integration, Shift-arrows and F13, F14, F18, F19 select, typing or deleting replaces the
// selection, F15 replaces a mouse highlight handed over, F16 cuts to the pasteboard and F17
// redoes; plain zsh binds none of those keys.

#include <string>

#include "Platform/InputEvent.hpp"
#include "Platform/Simulated/SimShellStartup.hpp"

namespace velvix::platform {
class Pasteboard;
}

namespace velvix::sim {

struct SimTextArea;

class SimLineEditor {
 public:
  static constexpr const char* kPrompt = "user@simulated ~ % ";

  // Acts on one event that reached the terminal; true when the area changed. `handoffFile`: where
  // the program hands the shell a mouse highlight to replace (F15).
  static bool handle(SimTextArea& area, const platform::InputEvent& event, platform::Pasteboard& pasteboard,
                     const std::string& handoffFile = {}, const SimShellBindings& bindings = kIntegrated);
  // The integration loaded with all its features.
  static constexpr SimShellBindings kIntegrated{true, true, true, true};
  // Where the editable line begins in the area's text (bytes).
  static std::size_t lineStart(const SimTextArea& area);
};

}  // namespace velvix::sim
