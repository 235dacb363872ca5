/*
 * Exposes the bar's drawn elements to Qt accessibility. A factory, installed once, makes a
 * HUDBarAccessible for any widget that also implements HUDAccessibleElements. That interface
 * registers one ElementAccessible per index the first time it is asked for. Each element holds
 * only the bar and its index and asks for the current list at every question. A changed list is
 * therefore seen at once, and an index past the list's end leaves the element invalid instead of
 * stale. The registered ids are deleted along with the bar's interface.
 */
#include "UI/HUD/HUDBarAccessible.hpp"

#include <optional>

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace velvix {

namespace {

// One drawn element, read afresh from the bar at every question.
class ElementAccessible final : public QAccessibleInterface {
 public:
  // The bar is held by QPointer, so after the bar is destroyed it reads as null and every question
  // returns empty.
  ElementAccessible(QWidget* bar, int index) : bar_(bar), index_(index) {}

  bool isValid() const override { return bar_ && element().has_value(); }
  // A drawn element has no QObject of its own.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const auto e = element();
    if (!e) return {};
    if (t == QAccessible::Name) return e->name;
    if (t == QAccessible::Help || t == QAccessible::Description) return e->help;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto e = element();
    if (!e || !bar_) return {};
    // Element rects are in the bar's coordinates and are mapped to the screen. A rect at (10, 4)
    // in a bar placed at (300, 200) is reported at (310, 204).
    return QRect(bar_->mapToGlobal(e->rect.topLeft()), e->rect.size());
  }
  QAccessible::Role role() const override {
    const auto e = element();
    return e ? e->role : QAccessible::NoRole;
  }
  QAccessible::State state() const override { return {}; }

 private:
  std::optional<HUDAccessibleElements::Element> element() const {
    if (!bar_) return std::nullopt;
    // The list comes through the interface Qt keeps for the bar. Any interface that is not a
    // HUDBarAccessible gives nothing.
    auto* iface = dynamic_cast<HUDBarAccessible*>(QAccessible::queryAccessibleInterface(bar_.data()));
    if (!iface) return std::nullopt;
    const auto all = iface->elements();
    if (index_ < 0 || index_ >= static_cast<int>(all.size())) return std::nullopt;
    return all[static_cast<std::size_t>(index_)];
  }

  QPointer<QWidget> bar_;
  int index_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // The object must be both a QWidget and an element source. Returning nullptr leaves the object
  // to Qt's other factories.
  if (auto* source = dynamic_cast<HUDAccessibleElements*>(object); widget && source)
    return new HUDBarAccessible(widget, *source);
  return nullptr;
}

}  // namespace

HUDBarAccessible::HUDBarAccessible(QWidget* bar, const HUDAccessibleElements& source)
    : QAccessibleWidget(bar, QAccessible::List), source_(source) {}

HUDBarAccessible::~HUDBarAccessible() {
  // Every id that child() registered is released here.
  for (auto id : children_) QAccessible::deleteAccessibleInterface(id);
}

int HUDBarAccessible::childCount() const {
  return static_cast<int>(source_.accessibleElements().size());
}

QAccessibleInterface* HUDBarAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Children are made for every index up to the one asked for, in order, so children_[i] is always
  // the element of index i. Asking for child(3) first makes 0 through 3.
  while (static_cast<int>(children_.size()) <= index) {
    auto* element = new ElementAccessible(widget(), static_cast<int>(children_.size()));
    children_.push_back(QAccessible::registerAccessibleInterface(element));
  }
  return QAccessible::accessibleInterface(children_[static_cast<std::size_t>(index)]);
}

int HUDBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
  // Only children already registered are searched; any other interface gives -1.
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
  return -1;
}

QAccessibleInterface* HUDBarAccessible::childAt(int x, int y) const {
  // The point is in screen coordinates, and the first listed element whose rect holds it wins.
  const auto all = source_.accessibleElements();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (QRect(widget()->mapToGlobal(all[i].rect.topLeft()), all[i].rect.size()).contains(x, y))
      return child(static_cast<int>(i));
  return nullptr;
}

void HUDBarAccessible::install() {
  // A function-local static runs its initializer once, so the factory is installed only on the
  // first call.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

}  // namespace velvix
