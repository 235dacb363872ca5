#pragma once
// The window-server facade of the simulated desktop: rows built from the desktop's windows front
// to back, Space answers from its displays, and the faults of WindowServerFaults. Each window's
// row is kept and made again only when what it says changed, and the list itself is kept while
// the desktop does not change and handed out as it is, so a desktop of thousands of windows is
// listed without building or copying its rows at every read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Platform/WindowServer.hpp"

namespace velvix::sim {

class SimDesktop;
struct SimWindow;

class SimWindowServer final : public platform::WindowServer {
 public:
  explicit SimWindowServer(SimDesktop& desktop) : desktop_(desktop) {}

  std::optional<platform::WindowRows> windowList(std::uint32_t options) const override;
  int mainConnection() const override { return 0x5a07; }
  std::optional<nlohmann::json> managedDisplaySpaces(int connection) const override;
  std::optional<nlohmann::json> spacesForWindows(
      int connection, std::uint32_t mask, const std::vector<std::int64_t>& windowNumbers) const override;

 private:
  // What a window's row says, to tell whether the row kept for it still says it.
  struct Said {
    std::int64_t owner = 0;
    int layer = 0;
    double alpha = 1;
    Rect bounds;
    std::optional<std::string> title;
    std::optional<std::string> ownerName;
    bool onScreen = false;
    bool operator==(const Said&) const = default;
    // Whether it is what `window` (its owner called `name`, on screen or not) says now, told
    // without copying its title.
    bool says(const SimWindow& window, const std::optional<std::string>& name, bool isOnScreen) const;
  };
  static constexpr std::uint32_t kNoPlace = ~std::uint32_t{0};
  struct Kept {
    Said said;
    std::shared_ptr<const platform::WindowRow> row;
    std::uint64_t seen = 0;          // the pass that last listed it
    std::uint32_t place = kNoPlace;  // where the row lies in table_, if it does
  };
  // The window's kept row, made again when what it says changed.
  Kept& keptFor(const SimWindow& window, bool onScreen) const;
  // The desktop's windows front to back, all of them and those on screen, as of `listed_`.
  void relist() const;
  // Where each window's row lies in table_, front to back, and whether it is on screen: every
  // window looked at, and a new table made when a row is new or gone.
  void placesOfAll(const std::vector<std::int64_t>& order, std::vector<std::uint32_t>& places,
                   std::vector<bool>& shown) const;
  // The same told from the last list and the few windows that changed since (a window brought
  // forward), without looking up the thousands of others; false when that cannot tell it.
  bool placesAfterFewChanges(const std::vector<std::int64_t>& order, std::vector<std::uint32_t>& places,
                             std::vector<bool>& shown) const;
  static constexpr std::size_t kFewChanges = 64;

  SimDesktop& desktop_;
  // Rows by window number: the cache of the rows, as big as the desktop's windows (a closed
  // window's row goes at the next pass).
  mutable std::unordered_map<std::int64_t, Kept> rows_;
  mutable std::uint64_t pass_ = 0;
  mutable std::optional<std::uint64_t> listed_;  // the desktop's revision the lists below show
  // The rows of the lists below, in the order of the pass that made the table.
  mutable std::shared_ptr<const platform::WindowRows::Table> table_;
  mutable platform::WindowRows all_;
  mutable platform::WindowRows onScreen_;
  // The last lists' windows front to back, where their rows lie in table_, and which are on screen.
  mutable std::vector<std::int64_t> listedOrder_;
  mutable std::vector<std::uint32_t> listedPlaces_;
  mutable std::vector<bool> listedShown_;
};

}  // namespace velvix::sim
