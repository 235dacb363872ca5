/*
 * Paints the divider as a 1-pixel, full-width strip of the window text colour at 7 % alpha, dimmed
 * further while the divider is disabled.
 */
#include "UI/Settings/SettingsDivider.hpp"

#include <QPainter>

#include "UI/Settings/SettingsStyle.hpp"

namespace velvix {

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!isEnabled()) painter.setOpacity(SettingsStyle::kDisabledOpacity);
  QColor primary = palette().color(QPalette::Active, QPalette::WindowText);
  primary.setAlphaF(0.07f);
  painter.fillRect(rect(), primary);
}

}  // namespace velvix
