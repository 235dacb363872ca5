#pragma once
// The title bar of a simulated window: how tall it is and where its three buttons lie, the same
// for the desktop that acts on a click there and for the picture that draws them.

#include <optional>

#include "Platform/Geometry.hpp"

namespace velvix::sim {

struct SimTitleBar {
  static constexpr double kHeight = 28;  // points
  static constexpr double kButtonRadius = 6;
  // The buttons, left to right.
  enum class Button { close, minimize, zoom };
  static constexpr double buttonCentreX(int index) { return 14 + 20.0 * index; }
  // The button of a window with `frame` that `point` is on (both in points), if any.
  static std::optional<Button> buttonAt(const Rect& frame, Point point) {
    const double y = frame.y + kHeight / 2;
    for (int i = 0; i < 3; ++i) {
      const double dx = point.x - (frame.x + buttonCentreX(i)), dy = point.y - y;
      // A little more than the drawn circle, so a click at its rim still lands.
      if (dx * dx + dy * dy <= (kButtonRadius + 1) * (kButtonRadius + 1)) return static_cast<Button>(i);
    }
    return std::nullopt;
  }
};

}  // namespace velvix::sim
