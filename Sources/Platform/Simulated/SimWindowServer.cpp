#include "Platform/Simulated/SimWindowServer.hpp"

#include <algorithm>
#include <utility>

#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::sim {

using Json = nlohmann::json;
namespace Key = platform::WindowKey;

namespace {

// A row is built entry by entry into its reserved place: building rows from nested initializer
// lists copies every value twice over.
platform::WindowRow row(const SimWindow& w, const std::string* ownerName, bool onScreen) {
  platform::WindowRow bounds(platform::WindowRow::value_t::object);
  auto& frame = bounds.get_ref<platform::WindowRow::object_t&>();
  frame.reserve(4);
  frame.emplace_back("X", w.bounds.x);
  frame.emplace_back("Y", w.bounds.y);
  frame.emplace_back("Width", w.bounds.width);
  frame.emplace_back("Height", w.bounds.height);

  platform::WindowRow row(platform::WindowRow::value_t::object);
  auto& fields = row.get_ref<platform::WindowRow::object_t&>();
  fields.reserve(8);
  fields.emplace_back(Key::kNumber, w.number);
  fields.emplace_back(Key::kOwnerPID, w.owner);
  fields.emplace_back(Key::kLayer, w.layer);
  fields.emplace_back(Key::kAlpha, w.alpha);
  fields.emplace_back(Key::kBounds, std::move(bounds));
  if (ownerName) fields.emplace_back(Key::kOwnerName, *ownerName);
  if (w.title) fields.emplace_back(Key::kName, *w.title);
  // Like the real list, the on-screen flag is present only for windows that are on screen.
  if (onScreen) fields.emplace_back(Key::kIsOnscreen, true);
  return row;
}

}  // namespace

std::optional<platform::WindowRows> SimWindowServer::windowList(std::uint32_t options) const {
  const WindowServerFaults& faults = desktop_.windowServerFaults;
  if (faults.windowListFails) return std::nullopt;
  if (listed_ != desktop_.revision()) relist();
  const platform::WindowRows& listed = options & platform::kWindowListOnScreenOnly ? onScreen_ : all_;
  if (faults.extraRows.empty()) return listed;
  std::vector<platform::WindowRows::Row> rows;
  rows.reserve(faults.extraRows.size() + listed.size());
  for (const auto& extra : faults.extraRows)
    rows.push_back(std::make_shared<const platform::WindowRow>(extra));
  rows.insert(rows.end(), listed.begin(), listed.end());
  return platform::WindowRows(std::move(rows));
}

void SimWindowServer::relist() const {
  const std::vector<std::int64_t>& order = desktop_.stackingOrder();
  // A change that touched no window and no application (the pointer, the frontmost application,
  // a window asked to come forward that was in front already) leaves every row where it was: the
  // lists stand without a walk of all the windows.
  if (listed_ && table_) {
    const SimDesktop::Changes changes = desktop_.changesSince(*listed_);
    if (!changes.everything && changes.apps.empty() && changes.windows.empty() && order == listedOrder_) {
      listed_ = desktop_.revision();
      return;
    }
  }
  ++pass_;
  std::vector<std::uint32_t> places;
  std::vector<bool> shown;
  if (!placesAfterFewChanges(order, places, shown)) placesOfAll(order, places, shown);
  std::vector<std::uint32_t> all = places, onScreen;
  onScreen.reserve(onScreen_.size());
  for (std::size_t i = 0; i < places.size(); ++i)
    if (shown[i]) onScreen.push_back(places[i]);
  // A change elsewhere on the desktop (the pointer, a Dock badge, an application's menu) leaves
  // every row as it was: the list handed out before is handed out again, so that whatever a reader
  // worked out from it still holds and thousands of windows are not judged anew.
  const auto same = [this](const platform::WindowRows& before, const std::vector<std::uint32_t>& now) {
    if (before.table() != table_ || before.size() != now.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
      if (before.placeOf(i) != now[i]) return false;
    return true;
  };
  if (!same(all_, all)) all_ = platform::WindowRows(table_, std::move(all));
  if (!same(onScreen_, onScreen)) onScreen_ = platform::WindowRows(table_, std::move(onScreen));
  listedOrder_ = order;
  listedPlaces_ = std::move(places);
  listedShown_ = std::move(shown);
  listed_ = desktop_.revision();
}

void SimWindowServer::placesOfAll(const std::vector<std::int64_t>& order, std::vector<std::uint32_t>& places,
                                  std::vector<bool>& shown) const {
  const SimDesktop& desktop = desktop_;
  // Each window's row as it says now, and whether the table of the lists before holds them all.
  std::vector<Kept*> listed;
  listed.reserve(order.size());
  shown.reserve(order.size());
  bool inTable = table_ != nullptr;
  for (auto number : order) {
    const SimWindow& w = *desktop.window(number);
    const bool onScreen = desktop.isOnScreen(w);
    Kept& kept = keptFor(w, onScreen);
    inTable = inTable && kept.place != kNoPlace;
    listed.push_back(&kept);
    shown.push_back(onScreen);
  }
  // Rows of windows that closed go (the others stay where they lie in the map).
  const bool closed = rows_.size() > order.size();
  if (closed) std::erase_if(rows_, [this](const auto& kept) { return kept.second.seen != pass_; });
  // Windows that only changed places are new orders of the same table. A new or changed row, or
  // a closed window's, makes a new table: the lists handed out before keep theirs, as they were.
  if (!inTable || closed) {
    platform::WindowRows::Table table;
    table.reserve(listed.size());
    for (Kept* kept : listed) {
      kept->place = static_cast<std::uint32_t>(table.size());
      table.push_back(kept->row);
    }
    table_ = std::make_shared<const platform::WindowRows::Table>(std::move(table));
  }
  places.reserve(listed.size());
  for (const Kept* kept : listed) places.push_back(kept->place);
}

bool SimWindowServer::placesAfterFewChanges(const std::vector<std::int64_t>& order,
                                            std::vector<std::uint32_t>& places,
                                            std::vector<bool>& shown) const {
  if (!table_ || !listed_ || listedOrder_.size() != order.size()) return false;
  const SimDesktop& desktop = desktop_;
  const SimDesktop::Changes changes = desktop.changesSince(*listed_);
  // An application's change (its name, hidden or not) touches the rows of all its windows.
  if (changes.everything || !changes.apps.empty() || changes.windows.size() > kFewChanges) return false;
  std::vector<std::int64_t> changed = changes.windows;
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  // The changed windows' rows as they say now: a window that closed, is new or says something
  // else needs a new table.
  std::vector<std::pair<std::uint32_t, bool>> placed;
  placed.reserve(changed.size());
  for (std::int64_t number : changed) {
    const SimWindow* w = desktop.window(number);
    if (!w) return false;
    const bool onScreen = desktop.isOnScreen(*w);
    const Kept& kept = keptFor(*w, onScreen);
    if (kept.place == kNoPlace) return false;
    placed.emplace_back(kept.place, onScreen);
  }
  // The others keep their rows and their order among themselves: they are read off the last list
  // in step, passing over the changed windows' old places.
  const auto changedAt = [&](std::int64_t number) -> std::optional<std::size_t> {
    const auto at = std::lower_bound(changed.begin(), changed.end(), number);
    if (at == changed.end() || *at != number) return std::nullopt;
    return static_cast<std::size_t>(at - changed.begin());
  };
  places.reserve(order.size());
  shown.reserve(order.size());
  std::size_t last = 0;
  for (std::int64_t number : order) {
    if (const auto at = changedAt(number)) {
      places.push_back(placed[*at].first);
      shown.push_back(placed[*at].second);
      continue;
    }
    while (last < listedOrder_.size() && changedAt(listedOrder_[last])) ++last;
    if (last == listedOrder_.size() || listedOrder_[last] != number) {
      places.clear();
      shown.clear();
      return false;
    }
    places.push_back(listedPlaces_[last]);
    shown.push_back(listedShown_[last]);
    ++last;
  }
  return true;
}

bool SimWindowServer::Said::says(const SimWindow& w, const std::optional<std::string>& name,
                                 bool isOnScreen) const {
  return owner == w.owner && layer == w.layer && alpha == w.alpha && bounds == w.bounds && title == w.title &&
         ownerName == name && onScreen == isOnScreen;
}

SimWindowServer::Kept& SimWindowServer::keptFor(const SimWindow& w, bool onScreen) const {
  const SimApp* owner = std::as_const(desktop_).app(w.owner);
  static const std::optional<std::string> kNoName;
  const std::optional<std::string>& ownerName = owner ? owner->name : kNoName;
  Kept& kept = rows_[w.number];
  kept.seen = pass_;
  if (!kept.row || !kept.said.says(w, ownerName, onScreen)) {
    kept.row =
        std::make_shared<const platform::WindowRow>(row(w, ownerName ? &*ownerName : nullptr, onScreen));
    kept.said = {w.owner, w.layer, w.alpha, w.bounds, w.title, ownerName, onScreen};
    kept.place = kNoPlace;
  }
  return kept;
}

std::optional<Json> SimWindowServer::managedDisplaySpaces(int) const {
  if (desktop_.windowServerFaults.displaySpacesFail) return std::nullopt;
  Json displays = Json::array();
  for (const SimDisplay& d : std::as_const(desktop_).displays()) {
    Json spaces = Json::array();
    for (auto id : d.spaces) spaces.push_back({{"ManagedSpaceID", id}});
    displays.push_back({{"Display Identifier", std::to_string(d.id)},
                        {"Current Space", {{"ManagedSpaceID", d.currentSpace}}},
                        {"Spaces", spaces}});
  }
  return displays;
}

std::optional<Json> SimWindowServer::spacesForWindows(int, std::uint32_t,
                                                      const std::vector<std::int64_t>& numbers) const {
  Json result = Json::array();
  for (auto number : numbers) {
    if (desktop_.windowServerFaults.windowSpacesFail.contains(number)) return std::nullopt;
    if (const SimWindow* w = std::as_const(desktop_).window(number))
      for (auto space : w->spaces) result.push_back(space);
  }
  return result;
}

}  // namespace velvix::sim
