#pragma once
// The message box the program's alerts and About are drawn with: the toolkit's own, which lays
// itself out whenever it shows or its layout is asked again, with each button held at the size its
// label needs in the program's style. Left alone, the toolkit gives a short question's buttons
// only what its texts leave them, and their labels are cut.

#include <QMessageBox>

namespace velvix {

class AlertBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void holdButtonSizes();
};

}  // namespace velvix
