#pragma once
// Where the window onto the simulated desktop puts its screen placement once that window exists,
// which is after the panels and windows that use it are built. They hold the slot and read it each
// time they place themselves; in a world without that window it stays empty, and then simulated
// and real coordinates agree.

#include "Platform/ScreenPlacement.hpp"

namespace velvix::platform {

class ScreenPlacementSlot {
 public:
  ScreenPlacementSlot() = default;
  ScreenPlacementSlot(const ScreenPlacementSlot&) = delete;
  ScreenPlacementSlot& operator=(const ScreenPlacementSlot&) = delete;

  // Set by the window onto the desktop once it exists; null empties the slot again.
  void fill(ScreenPlacement* placement) { placement_ = placement; }
  // The window's placement, or null while there is no window onto the desktop.
  ScreenPlacement* placementIfAny() const { return placement_; }

 private:
  ScreenPlacement* placement_ = nullptr;
};

}  // namespace velvix::platform
