/*
 * Paints a frosted material over the whole view, passing in the Reduce Transparency setting at
 * each paint. A static helper gives a top-level window a fixed dark palette and a see-through
 * background, so that such a backdrop shows through.
 */
#include "UI/Glass/WindowGlassBackdrop.hpp"

#include <QPainter>
#include <QPalette>

#include "Platform/AccessibilityDisplay.hpp"

namespace velvix {

WindowGlassBackdrop::WindowGlassBackdrop(GlassMaterial material,
                                         const platform::AccessibilityDisplay& accessibility, QWidget* parent)
    : QWidget(parent), material_(material), accessibility_(accessibility) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void WindowGlassBackdrop::setMaterial(GlassMaterial material) {
  // The host sets the material on every update, so an unchanged one skips the rebuild and the
  // repaint.
  if (material == material_.material()) return;
  // The new material keeps the old one's tuning.
  material_ = FrostedMaterial(material, material_.tuning());
  update();
}

void WindowGlassBackdrop::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The setting is read at every paint, so a change shows at the next repaint.
  material_.paint(painter, QRectF(rect()), accessibility_.reduceTransparency());
}

void WindowGlassBackdrop::applyDarkGlass(QWidget* window) {
  // A null window is left alone.
  if (!window) return;
  QPalette dark = window->palette();
  dark.setColor(QPalette::Window, QColor(30, 30, 32));
  dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
  dark.setColor(QPalette::Base, QColor(40, 40, 44));
  dark.setColor(QPalette::AlternateBase, QColor(48, 48, 52));
  dark.setColor(QPalette::Text, QColor(235, 235, 240));
  dark.setColor(QPalette::Button, QColor(52, 52, 56));
  dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
  // An empty field's hint stays readable on the dark field.
  dark.setColor(QPalette::PlaceholderText, QColor(235, 235, 245, 128));
  window->setPalette(dark);
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->setAutoFillBackground(false);
}

}  // namespace velvix
