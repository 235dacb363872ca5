#include "App/AlertBox.hpp"

#include <QAbstractButton>
#include <QEvent>

namespace velvix {

void AlertBox::showEvent(QShowEvent* event) {
  holdButtonSizes();
  QMessageBox::showEvent(event);  // lays the box out with them
}

void AlertBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) holdButtonSizes();
  QMessageBox::changeEvent(event);
}

void AlertBox::holdButtonSizes() {
  // In the style the box gives them, which applies once they are polished.
  ensurePolished();
  for (QAbstractButton* button : buttons()) {
    button->setMinimumSize(0, 0);
    button->ensurePolished();
    button->setMinimumSize(button->sizeHint());
  }
}

}  // namespace velvix
