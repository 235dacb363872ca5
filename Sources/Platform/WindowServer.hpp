#pragma once
// The window server: its list of windows front to back, with loosely typed rows, and the Space
// queries (which Spaces the displays show now, which Spaces a window lies on). Rows and Space
// answers are JSON because the real answers are loosely typed dictionaries: callers must check
// every field's type.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velvix::platform {

// Keys of a window-list row.
namespace WindowKey {
inline constexpr const char* kNumber = "number";          // integer
inline constexpr const char* kOwnerPID = "ownerPID";      // integer
inline constexpr const char* kName = "name";              // string, only when the window has one
inline constexpr const char* kBounds = "bounds";          // {"X","Y","Width","Height"} numbers
inline constexpr const char* kIsOnscreen = "isOnscreen";  // Boolean, only for windows on screen
inline constexpr const char* kLayer = "layer";            // integer window level
inline constexpr const char* kOwnerName = "ownerName";    // string
inline constexpr const char* kAlpha = "alpha";            // number
}  // namespace WindowKey

// A row of the window list: a loosely typed dictionary whose entries lie together in the order
// they were put in.
using WindowRow = nlohmann::ordered_json;
// The window list, front to back: one list that is never changed once handed out, shared by
// whoever holds it as the system's own list is one counted array of shared dictionaries. Keeping
// or passing on an answer copies neither the list nor a row, however many windows it holds.
class WindowRows {
 public:
  using Row = std::shared_ptr<const WindowRow>;
  using const_iterator = std::vector<Row>::const_iterator;

  WindowRows() = default;
  explicit WindowRows(std::vector<Row> rows)
      : rows_(std::make_shared<const std::vector<Row>>(std::move(rows))) {}

  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const Row& operator[](std::size_t index) const { return list()[index]; }
  const Row& at(std::size_t index) const { return list().at(index); }
  // Whether both are the one list: a server may hand back the list it handed back before while
  // no window changed, and what a caller worked out from it then still holds.
  bool isSameList(const WindowRows& other) const { return rows_ == other.rows_; }

 private:
  const std::vector<Row>& list() const {
    static const std::vector<Row> kNone;
    return rows_ ? *rows_ : kNone;
  }
  std::shared_ptr<const std::vector<Row>> rows_;
};

// Window-list options (bit values as the window server takes them).
inline constexpr std::uint32_t kWindowListOnScreenOnly = 1;
inline constexpr std::uint32_t kWindowListExcludeDesktopElements = 16;

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // The windows front to back; nothing when the list cannot be read.
  virtual std::optional<WindowRows> windowList(std::uint32_t options) const = 0;
  virtual int mainConnection() const = 0;
  // One entry per display: {"Current Space": {"ManagedSpaceID": n}, "Spaces": [...]}; nothing
  // when the call fails.
  virtual std::optional<nlohmann::json> managedDisplaySpaces(int connection) const = 0;
  // The Space identifiers of the given windows (mask 7: all Spaces); nothing when the call fails.
  virtual std::optional<nlohmann::json> spacesForWindows(
      int connection, std::uint32_t mask, const std::vector<std::int64_t>& windowNumbers) const = 0;
};

}  // namespace velvix::platform
