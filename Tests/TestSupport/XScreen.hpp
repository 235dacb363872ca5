#pragma once
// An X server of the test's own (Xvfb, no window manager), driven by xdotool as a person's
// keyboard and mouse.
//
// Its display number is drawn at random from far above the ones servers pick for themselves.
// A server that ends removes its socket by name as it goes; when another test's server is ending
// just as this one takes the same number, the ending one would take this one's socket with it and
// leave a display that answered a first client and then no other.

#include <optional>
#include <string>
#include <vector>

#include "TestSupport/ChildProcess.hpp"

namespace velvix::test {

class XScreen {
 public:
  // `size` as Xvfb takes it ("1600x1000"). `name` stays empty when no server could be started.
  explicit XScreen(const std::string& size = "1600x1000");
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  // Runs `program` on this display; its standard output when it ends with status 0.
  std::optional<std::string> run(const std::string& program, const std::vector<std::string>& arguments) const;
  bool xdotool(const std::vector<std::string>& arguments) const;
  // The window that has the display's keyboard.
  std::string focus() const;
  // The id of the first window titled `title` exactly, once there is one ("" if none came).
  std::string windowNamed(const std::string& title) const;

  // ":N", the value for DISPLAY.
  std::string name;

 private:
  std::optional<ChildProcess> server_;
};

}  // namespace velvix::test
