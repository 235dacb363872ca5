/*
 * Carries out the model's list replacement, picture setters and tab-drag steps, telling observers
 * of each published change. A drag runs from beginDrag through gestureMoved, which refreshes
 * location and drop target, to finishDrag, which clears every drag field before it may call
 * onMoveTab. gestureDead_ links the two: a drag ended from outside the gesture blocks gestureMoved
 * until gestureReleased or gesturePressed clears it.
 */
#include "UI/HUD/HUDModel.hpp"

#include "Platform/MainLoop.hpp"

namespace velvix {

HUDModel::HUDModel(platform::MainLoop& loop) : loop_(loop) {}

void HUDModel::setItems(SharedItems items) {
  // A null list becomes an empty one, so items_ is never null when dereferenced below or by
  // inRange.
  if (!items) items = shareItems({});
  // The drag is cancelled before the identity check, so even handing in the same list ends it and
  // marks the gesture dead.
  if (dragIndex_) finishDrag(std::nullopt, false);
  if (items == items_) return;
  // Compares contents: an equal list under a new pointer is still taken (sharedItems returns it)
  // but sends no notice.
  const bool same = *items == *items_;
  items_ = std::move(items);
  if (!same) changed_.notify(Property::items);
}

void HUDModel::setItems(std::vector<SwitchableItem> items) {
  setItems(shareItems(std::move(items)));
}

void HUDModel::setCellThumbs(std::vector<std::optional<RGBAImage>> thumbs) {
  // Pictures have no cheap equality; every assignment counts as a change.
  cellThumbs_ = std::move(thumbs);
  changed_.notify(Property::cellThumbs);
}

void HUDModel::setLiveFrame(std::optional<RGBAImage> frame) {
  liveFrame_ = std::move(frame);
  changed_.notify(Property::liveFrame);
}

void HUDModel::hoverLeft(int index) {
  // Clears hover only if it still names this cell, so a leave arriving after another cell's enter
  // leaves the newer index.
  if (hoverIndex_ == index) setHoverIndex(std::nullopt);
}

bool HUDModel::isDraggable(int index) const {
  return dragEnabled_ && inRange(index) && canDrag && canDrag((*items_)[static_cast<std::size_t>(index)]);
}

void HUDModel::beginDrag(int index) {
  if (!inRange(index)) return;
  assign(dragIndex_, std::optional<int>(index), Property::dragIndex);
  // Kept so finishDrag can tell whether the source cell still holds the dragged entry.
  dragItemID_ = (*items_)[static_cast<std::size_t>(index)].id;
  setMovedIndex(std::nullopt);
}

std::optional<int> HUDModel::dropTarget(Point point, int source) const {
  if (!inRange(source)) return std::nullopt;
  const SwitchableItem& dragged = (*items_)[static_cast<std::size_t>(source)];
  for (const auto& [index, frame] : cellFrames) {
    if (index == source || !frame.contains(point)) continue;
    // Cells do not overlap: the cell under the pointer decides, accepting or not.
    if (!inRange(index) || !canDrop) return std::nullopt;
    if (!canDrop(dragged, (*items_)[static_cast<std::size_t>(index)])) return std::nullopt;
    return index;
  }
  return std::nullopt;
}

void HUDModel::endDrag(std::optional<int> performingTarget) {
  finishDrag(performingTarget, false);
}

void HUDModel::finishDrag(std::optional<int> performingTarget, bool fromGesture) {
  const std::optional<int> source = dragIndex_;
  const std::optional<std::string> id = dragItemID_;
  // Ended from outside the gesture (list change, hide, chord release): the rest of the gesture
  // must not start a new drag.
  if (source && !fromGesture) gestureDead_ = true;
  assign(dragIndex_, std::optional<int>(), Property::dragIndex);
  dragItemID_.reset();
  assign(dragLocation_, std::optional<Point>(), Property::dragLocation);
  assign(dropIndex_, std::optional<int>(), Property::dropIndex);
  if (!source || !performingTarget || !id || !inRange(*source)) return;
  if ((*items_)[static_cast<std::size_t>(*source)].id != *id) return;
  if (onMoveTab) onMoveTab(*source, *performingTarget);
}

void HUDModel::flashMoved(int index) {
  setMovedIndex(index);
  auto watch = alive_.watch();
  loop_.postAfter(kMovedFlashDuration, [this, watch, index] {
    if (watch.expired()) return;
    // A later flashMoved of another cell has replaced movedIndex_, so this older timer leaves that
    // flash alone.
    if (movedIndex_ == index) setMovedIndex(std::nullopt);
  });
}

void HUDModel::gestureMoved(int index, Point location) {
  if (gestureDead_) return;
  // The first move of a gesture starts the drag; later moves with the same index reuse it.
  if (dragIndex_ != index) beginDrag(index);
  if (dragIndex_ != index) return;  // out of range: no drag
  assign(dragLocation_, std::optional<Point>(location), Property::dragLocation);
  assign(dropIndex_, dropTarget(location, index), Property::dropIndex);
}

void HUDModel::gestureReleased(int index, Point location) {
  // Only a live gesture that still owns the drag drops; the dead flag is reset either way, ready
  // for the next press.
  if (!gestureDead_ && dragIndex_ == index) finishDrag(dropTarget(location, index), true);
  gestureDead_ = false;
}

}  // namespace velvix
