/*
 * Gives each pane a vertical column of cards and a list of binding callbacks. bind() runs an
 * update once and keeps it, and refresh() runs every kept update in the order it was bound. The
 * control factories wire a user action straight to a Setting. They also bind an update that writes
 * the setting back into the control under a QSignalBlocker, so a refresh is never echoed as a user
 * change. Because of bind's immediate call, each control shows its current value as soon as it is
 * made.
 */
#include "UI/Settings/SettingsPane.hpp"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "UI/Settings/SettingsCard.hpp"
#include "UI/Settings/SettingsStyle.hpp"
#include "UI/Settings/SettingsSwitch.hpp"
#include "UI/Settings/SettingsView.hpp"

namespace velvix {

namespace {

// A picker drawn dark (SettingsStyle::makeDarkControl) with its arrow a light chevron at its right.
class Picker final : public QComboBox {
 protected:
  void paintEvent(QPaintEvent* event) override {
    // Lets the combo box draw its frame and text first, with its own arrow hidden by the dark
    // style sheet. It then strokes a chevron 12 pixels in from the right edge, centred vertically.
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::ButtonText);
    if (!isEnabled()) ink.setAlphaF(SettingsStyle::kDisabledOpacity);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre(width() - 12, height() / 2.0);
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(-3.5, -1.5));
    chevron.lineTo(centre + QPointF(0, 2));
    chevron.lineTo(centre + QPointF(3.5, -1.5));
    p.drawPath(chevron);
  }
};

}  // namespace

SettingsPane::SettingsPane(SettingsView& view) : view_(view) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(20);
}

const SettingsView::Collaborators& SettingsPane::uses() const {
  return view_.collaborators();
}
Preferences& SettingsPane::prefs() const {
  return view_.prefs();
}

void SettingsPane::refresh() {
  for (const auto& update : bindings_) update();
}

void SettingsPane::bind(std::function<void()> update) {
  update();
  bindings_.push_back(std::move(update));
}

SettingsCard* SettingsPane::addCard(const std::string& title, std::optional<std::string> footer) {
  auto* card = new SettingsCard(title, std::move(footer), this);
  column_->addWidget(card);
  return card;
}

SettingsSwitch* SettingsPane::toggle(Setting<bool>& setting) {
  auto* control = new SettingsSwitch;
  control->setObjectName(QString::fromStdString(setting.key()));
  // The lambda holds a reference to the setting, so the setting must outlive the switch.
  connect(control, &QAbstractButton::clicked, control, [&setting](bool on) { setting.set(on); });
  bind([control, &setting] {
    const QSignalBlocker quiet(control);
    control->setChecked(setting.get());
  });
  return control;
}

QComboBox* SettingsPane::makePicker(const std::string& objectName, const std::vector<std::string>& labels,
                                    int width, std::function<void(int)> chosen,
                                    std::function<int()> current) {
  auto* control = new Picker;
  SettingsStyle::makeDarkControl(control);
  control->setObjectName(QString::fromStdString(objectName));
  // At least the width asked for, wider where a label needs it: a cut-off choice reads as another.
  control->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  control->setMinimumWidth(width);
  for (const auto& label : labels) control->addItem(QString::fromStdString(label));
  SettingsStyle::makeDarkPopUp(control);
  // activated is emitted only on a user's choice, not on setCurrentIndex, so the binding's writes
  // never reach chosen.
  connect(control, &QComboBox::activated, control,
          [chosen = std::move(chosen)](int index) { chosen(index); });
  bind([control, current = std::move(current)] {
    const QSignalBlocker quiet(control);
    // current() may return -1 when the stored value matches no case, which leaves the picker with
    // nothing selected.
    control->setCurrentIndex(current());
  });
  return control;
}

QPushButton* SettingsPane::button(const std::string& text, const std::string& objectName,
                                  std::function<void()> action) {
  auto* b = new QPushButton(QString::fromStdString(text));
  SettingsStyle::makeDarkControl(b);
  b->setObjectName(QString::fromStdString(objectName));
  // With no focus, clicking the button leaves keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
  return b;
}

}  // namespace velvix
