#pragma once
// The window server: its list of windows front to back, with loosely typed rows, and the Space
// queries (which Spaces the displays show now, which Spaces a window lies on). Rows and Space
// answers are JSON because the real answers are loosely typed dictionaries: callers must check
// every field's type.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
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
//
// The rows lie in a table that lists may share: a server whose windows only changed places (a
// window brought forward) hands out the same table in a new order, and thousands of rows are not
// counted, nor let go of, one by one.
class WindowRows {
 public:
  using Row = std::shared_ptr<const WindowRow>;
  using Table = std::vector<Row>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = const Row*;
    using reference = const Row&;
    const_iterator() = default;
    const_iterator(const WindowRows* rows, std::size_t index) : rows_(rows), index_(index) {}
    reference operator*() const { return (*rows_)[index_]; }
    pointer operator->() const { return &(*rows_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    const WindowRows* rows_ = nullptr;
    std::size_t index_ = 0;
  };

  WindowRows() = default;
  // The rows in the order given, in a table of their own.
  explicit WindowRows(std::vector<Row> rows) : table_(std::make_shared<const Table>(std::move(rows))) {}
  // The rows of `table` at the places `order` names, in that order.
  WindowRows(std::shared_ptr<const Table> table, std::vector<std::uint32_t> order)
      : table_(std::move(table)),
        order_(std::make_shared<const std::vector<std::uint32_t>>(std::move(order))) {}

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  std::size_t size() const { return order_ ? order_->size() : table_ ? table_->size() : 0; }
  bool empty() const { return size() == 0; }
  const Row& operator[](std::size_t index) const { return (*table_)[placeOf(index)]; }
  const Row& at(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("WindowRows::at");
    return (*this)[index];
  }
  // Whether both are the one list: a server may hand back the list it handed back before while
  // no window changed, and what a caller worked out from it then still holds.
  bool isSameList(const WindowRows& other) const { return table_ == other.table_ && order_ == other.order_; }
  // The table the rows lie in, and where the row at `index` of the list lies in it.
  const std::shared_ptr<const Table>& table() const { return table_; }
  std::uint32_t placeOf(std::size_t index) const {
    return order_ ? (*order_)[index] : static_cast<std::uint32_t>(index);
  }

 private:
  std::shared_ptr<const Table> table_;
  std::shared_ptr<const std::vector<std::uint32_t>> order_;  // null: the table's own order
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
