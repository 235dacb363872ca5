#include "Platform/Qt/DisplayKeyboard.hpp"

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include "Platform/InputEvent.hpp"

namespace velvix::qt {

namespace {

xcb_connection_t* connection() {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

DisplayKeyboard::DisplayKeyboard(QWidget& window, platform::MainLoop& loop) : window_(window), loop_(loop) {}

DisplayKeyboard::~DisplayKeyboard() {
  release();
}

bool DisplayKeyboard::available() const {
  return connection() != nullptr;
}

void DisplayKeyboard::takeWhenShown(double seconds) {
  if (!available() || watch_.isValid()) return;
  onlyUntilTaken_ = true;
  keepFor(seconds);
}

void DisplayKeyboard::keepFor(double seconds) {
  if (!available()) return;
  if (watch_.isValid() && onlyUntilTaken_ && seconds > 0) onlyUntilTaken_ = false;
  keepUntil_ = std::max(keepUntil_, loop_.uptime() + seconds);
  if (!watch_.isValid())
    watch_ = loop_.every(
        kWatchInterval, [this] { watch(); }, platform::TimerMode::Common);
  watch();
}

void DisplayKeyboard::watch() {
  const bool held = hasFocus();
  if (loop_.uptime() >= keepUntil_ || (held && onlyUntilTaken_)) {
    watch_.invalidate();
    onlyUntilTaken_ = false;
    return;
  }
  if (!held) takeBack();
}

bool DisplayKeyboard::hasFocus() const {
  xcb_connection_t* c = connection();
  if (!c || !window_.isVisible()) return false;
  const Owned<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  if (!focus) return false;
  const auto own = static_cast<xcb_window_t>(window_.winId());
  // The focus may be on a window inside this one (none here, but the display allows it).
  for (xcb_window_t w = focus->focus; w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT;) {
    if (w == own) return true;
    const Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr),
                                             &std::free);
    if (!tree || tree->parent == tree->root) return false;
    w = tree->parent;
  }
  return false;
}

void DisplayKeyboard::takeBack() {
  xcb_connection_t* c = connection();
  if (!c || !window_.isVisible()) return;
  const auto own = static_cast<xcb_window_t>(window_.winId());
  // The display refuses the focus to a window that is not shown yet: asked again at the next look.
  const Owned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, own), nullptr), &std::free);
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return;
  // The display ignores a request for the keyboard dated before its last change of hands, and Qt
  // dates its own by the last event it saw: the request is made for the present instead.
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, own, XCB_CURRENT_TIME);
  xcb_flush(c);
  window_.activateWindow();
  keepUntil_ = std::max(keepUntil_, loop_.uptime() + kKeptAfterTakingBack);
}

void DisplayKeyboard::hold() {
  xcb_connection_t* c = connection();
  if (held_ || !c || !window_.isVisible()) return;
  // Events for the window's own windows are reported as usual; all others come to it.
  const Owned<xcb_grab_keyboard_reply_t> grab(
      xcb_grab_keyboard_reply(c,
                              xcb_grab_keyboard(c, 1, static_cast<xcb_window_t>(window_.winId()),
                                                XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                              nullptr),
      &std::free);
  held_ = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
}

void DisplayKeyboard::release() {
  if (!held_) return;
  held_ = false;
  if (xcb_connection_t* c = connection()) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
}

std::optional<std::uint64_t> DisplayKeyboard::modifiers() const {
  xcb_connection_t* c = connection();
  if (!c) return std::nullopt;
  const auto own = static_cast<xcb_window_t>(window_.winId());
  const Owned<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(c, xcb_query_pointer(c, own), nullptr), &std::free);
  if (!pointer) return std::nullopt;
  std::uint64_t flags = 0;
  if (pointer->mask & XCB_MOD_MASK_CONTROL) flags |= platform::EventFlag::kCommand;
  if (pointer->mask & XCB_MOD_MASK_1) flags |= platform::EventFlag::kOption;
  if (pointer->mask & XCB_MOD_MASK_SHIFT) flags |= platform::EventFlag::kShift;
  return flags;
}

}  // namespace velvix::qt
