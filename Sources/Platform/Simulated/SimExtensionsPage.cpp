/*
 * Simulates a browser's extensions page as a tree of Accessibility nodes kept in `nodes_` under
 * fixed slot numbers, which become element ids under tag 6. Every change of state (opening, manual
 * Accessibility, a press, a field value, a key) sets a few flags and then calls `rebuild()`. That
 * call regenerates the whole tree from those flags and the test settings, and reads never rebuild.
 * Loading a folder takes these steps: turn the developer switch on, press Load unpacked to show
 * the sheet, Command-Shift-G, type or set a path, Return to accept it, then confirm. No element
 * answers until a browser is recorded.
 */
#include "Platform/Simulated/SimExtensionsPage.hpp"

#include "Platform/Simulated/SimBrowserExtensions.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimKeyboardLayout.hpp"

namespace velvix::sim {

using platform::AXElement;
using platform::AXError;
using platform::AXValue;
namespace Attr = platform::AXAttribute;

namespace {
constexpr std::uint64_t kKindShift = 56, kPageTag = 6;
constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kKindShift) - 1;
constexpr std::int64_t kReturn = 36;
// Slots fix each element's identity, and filler texts take slots 100 and up.
enum Slot : std::size_t {
  kWindow = 1,
  kToolbar,
  kWebArea,
  kAhead,
  kMain,
  kDecoyText,
  kShortcuts,
  kDeveloperSwitch,
  kLoadUnpacked,
  kPack,
  kUpdate,
  kSheet,
  kSearch,
  kCancel,
  kGoTo,
  kConfirm,
  kFirstAhead = 100
};

AXElement elementFor(std::size_t slot) {
  return AXElement{(kPageTag << kKindShift) | slot};
}
}  // namespace

bool SimExtensionsPage::isPageElement(AXElement element) {
  return (element.id >> kKindShift) == kPageTag;
}

void SimExtensionsPage::open(platform::Pid pid) {
  // A different browser drops the manual Accessibility state, so its tree stays bare until it sets
  // it again.
  if (browser_ != pid) manualAccessibility_ = false;
  browser_ = pid;
  extensionsOpen_ = true;
  panelOpen_ = goToOpen_ = false;
  rebuild();
}

std::size_t SimExtensionsPage::add(std::size_t slot, Node node) {
  nodes_[slot] = std::move(node);
  return slot;
}

void SimExtensionsPage::rebuild() {
  // The tree is rebuilt from scratch. A slot not added this time becomes an invalid element, and a
  // slot added again keeps its element id.
  nodes_.clear();
  add(kWindow, {"AXWindow", "AXStandardWindow", "Extensions", ""});
  nodes_[kWindow].children.push_back(add(kToolbar, {"AXToolbar", "", "", ""}));
  const bool shown = !treeNeedsManualAccessibility || manualAccessibility_;
  if (shown && !extensionsOpen_)
    nodes_[kWindow].children.push_back(add(kWebArea, {"AXWebArea", "", "New Tab", ""}));
  if (shown && extensionsOpen_) {
    nodes_[kWindow].children.push_back(add(kWebArea, {"AXWebArea", "", "Extensions", ""}));
    // The filler group comes before the main group, so a breadth-first walk meets all
    // `elementsAhead` texts before any control. With 3 of them, they take slots 100 to 102.
    nodes_[kWebArea].children = {add(kAhead, {"AXGroup", "", "", ""}), add(kMain, {"AXGroup", "", "", ""})};
    for (int i = 0; i < elementsAhead; ++i)
      nodes_[kAhead].children.push_back(
          add(kFirstAhead + i, {"AXStaticText", "", "", "item " + std::to_string(i)}));
    // Decoys: a label that names the developer mode but is no switch, and buttons that are not
    // the one looked for.
    std::vector<std::size_t> controls{
        add(kDecoyText, {"AXStaticText", "", "", "Developer mode lets you load unpacked extensions"}),
        add(kShortcuts, {"AXButton", "", "Keyboard shortcuts", ""})};
    if (hasDeveloperSwitch)
      controls.push_back(add(kDeveloperSwitch, {"AXCheckBox", "AXSwitch", "Developer mode",
                                                developerMode ? "1" : "0", Control::developerSwitch}));
    if (developerMode) {
      if (hasLoadUnpacked)
        controls.push_back(add(kLoadUnpacked, {"AXButton", "", "Load unpacked", "", Control::loadUnpacked}));
      controls.push_back(add(kPack, {"AXButton", "", "Pack extension", ""}));
      controls.push_back(add(kUpdate, {"AXButton", "", "Update", ""}));
    }
    nodes_[kMain].children = controls;
  }
  // The sheet does not depend on `shown`, so it appears even over a bare tree.
  if (panelOpen_) {
    nodes_[kWindow].children.push_back(add(kSheet, {"AXSheet", "", "Open", ""}));
    std::vector<std::size_t> parts{add(kSearch, {"AXTextField", "AXSearchField", "Search", ""}),
                                   add(kCancel, {"AXButton", "", "Cancel", "", Control::cancel})};
    if (goToOpen_)
      parts.push_back(add(kGoTo, {"AXTextField", "", "Go to the folder:", goToText_, Control::goToField}));
    if (hasConfirmButton)
      parts.push_back(add(kConfirm, {"AXButton", "", confirmTitle, "", Control::confirm}));
    nodes_[kSheet].children = parts;
  }
}

bool SimExtensionsPage::exists(AXElement element) const {
  return node(element) != nullptr;
}

const SimExtensionsPage::Node* SimExtensionsPage::node(AXElement element) const {
  // Without a recorded browser, every page element is invalid.
  if (!isPageElement(element) || !browser_) return nullptr;
  auto it = nodes_.find(element.id & kSlotMask);
  return it == nodes_.end() ? nullptr : &it->second;
}

SimExtensionsPage::Control SimExtensionsPage::controlOf(AXElement element) const {
  const Node* n = node(element);
  return n ? n->control : Control::none;
}

bool SimExtensionsPage::copyApplicationAttribute(platform::Pid pid, const std::string& attribute,
                                                 AXValue& value) const {
  if (browser_ != pid || (attribute != Attr::kChildren && attribute != Attr::kWindows)) return false;
  value = std::vector<AXElement>{elementFor(kWindow)};
  return true;
}

bool SimExtensionsPage::setApplicationAttribute(platform::Pid pid, const std::string& attribute,
                                                const AXValue& value) {
  // Both attribute names are accepted for any pid, but only turning manual Accessibility on
  // changes anything.
  if (attribute != "AXManualAccessibility" && attribute != "AXEnhancedUserInterface") return false;
  const bool* on = std::get_if<bool>(&value);
  // Acts only on a real change: off to on for this browser, or a different browser.
  if (attribute == "AXManualAccessibility" && on && *on && (!manualAccessibility_ || browser_ != pid)) {
    // A newly seen browser starts on the blank page rather than the extensions page.
    if (browser_ != pid) extensionsOpen_ = false;
    browser_ = pid;
    manualAccessibility_ = true;
    rebuild();
  }
  return true;
}

AXError SimExtensionsPage::copyAttribute(AXElement element, const std::string& attribute,
                                         AXValue& value) const {
  const Node* n = node(element);
  if (!n) return AXError::invalidElement;
  auto text = [&](const std::string& s) {
    // An empty role, subrole, title or value reads as noValue, for example the toolbar's title.
    if (s.empty()) return AXError::noValue;
    value = s;
    return AXError::success;
  };
  if (attribute == Attr::kRole) return text(n->role);
  if (attribute == Attr::kSubrole) return text(n->subrole);
  if (attribute == Attr::kTitle) return text(n->title);
  if (attribute == "AXValue") {
    if (n->role == "AXCheckBox") {
      value = std::int64_t{n->value == "1" ? 1 : 0};
      return AXError::success;
    }
    return text(n->value);
  }
  // No node has a description.
  if (attribute == "AXDescription") return AXError::noValue;
  if (attribute == Attr::kChildren) {
    std::vector<AXElement> children;
    for (std::size_t slot : n->children) children.push_back(elementFor(slot));
    value = std::move(children);
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

AXError SimExtensionsPage::setAttribute(AXElement element, const std::string& attribute,
                                        const AXValue& value) {
  if (!node(element)) return AXError::invalidElement;
  const std::string* text = std::get_if<std::string>(&value);
  // Only the go-to field accepts a value, and only as a string through "AXValue".
  if (controlOf(element) != Control::goToField || attribute != "AXValue" || !text)
    return AXError::attributeUnsupported;
  if (fieldRefusesValue) return AXError::failure;
  // The text shows in the field but is not yet the panel's folder. Only Return in `deliver` makes
  // it that.
  goToText_ = *text;
  rebuild();
  return AXError::success;
}

AXError SimExtensionsPage::performAction(AXElement element, const std::string& action) {
  if (!node(element)) return AXError::invalidElement;
  if (action != platform::AXAction::kPress) return AXError::actionUnsupported;
  switch (controlOf(element)) {
    case Control::developerSwitch:
      developerMode = !developerMode;
      break;
    case Control::loadUnpacked:
      if (panelAppears) panelOpen_ = true;
      break;
    case Control::confirm:
      confirmPanel();
      break;
    case Control::cancel:
      panelOpen_ = goToOpen_ = false;
      break;
    default:
      // Decoys and Cancel-less presses report success without a rebuild.
      return AXError::success;  // a decoy does something else, or nothing
  }
  rebuild();
  return AXError::success;
}

void SimExtensionsPage::confirmPanel() {
  panelOpen_ = goToOpen_ = false;
  // Until Return accepted a go-to path, `panelFolder_` is empty and confirming only closes the
  // panel.
  if (panelFolder_.empty()) return;
  loadedFolders.push_back(panelFolder_);
  // A test hook, when set, replaces the browser's own loading.
  if (onLoadUnpacked) {
    onLoadUnpacked(panelFolder_);
  } else if (browser_) {
    desktop_.browserExtensions().load(*browser_, panelFolder_);
  }
}

std::optional<char> SimExtensionsPage::letter(std::int64_t keyCode) const {
  auto typed = desktop_.keyboardLayout().character(keyCode);
  // A key that types no character or several gives nothing, so shortcut checks fail for it.
  if (!typed || typed->size() != 1) return std::nullopt;
  return (*typed)[0];
}

void SimExtensionsPage::deliver(platform::Pid frontmost, const platform::InputEvent& event) {
  // Only key-downs reach the page, and only while its browser is frontmost.
  if (browser_ != frontmost || event.type != platform::EventType::keyDown) return;
  using namespace platform::EventFlag;
  // Modifiers must match exactly, so Command-Shift-R is no reload.
  const std::uint64_t mods = event.flags & kModifiers;
  const auto typed = letter(event.keyCode);
  // A key with text is only text. It lands in the go-to field when that is open and is dropped
  // otherwise, though the tree is still rebuilt.
  if (!event.text.empty()) {
    if (goToOpen_) goToText_ += event.text;
  } else if (event.keyCode == platform::KeyCode::kEscape) {
    if (goToOpen_) {
      goToOpen_ = false;
    } else {
      panelOpen_ = false;
    }
  } else if (event.keyCode == kReturn) {
    if (goToOpen_) {
      // The first Return accepts the typed path and closes only the field. A second Return
      // confirms the panel.
      panelFolder_ = goToText_;
      goToOpen_ = false;
    } else if (panelOpen_) {
      confirmPanel();
    }
  } else if (mods == (kCommand | kShift) && typed == 'g') {
    if (panelOpen_ && hasGoToField) {
      goToOpen_ = true;
      goToText_.clear();
    }
  } else if (mods == kCommand && typed == 'r') {
    ++reloads_;
    panelOpen_ = goToOpen_ = false;
  } else {
    // Unhandled keys leave the tree untouched.
    return;
  }
  rebuild();
}

}  // namespace velvix::sim
