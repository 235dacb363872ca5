#include "App/ProgramScreen.hpp"

#include <QKeySequence>
#include <QShortcut>

#include "App/AboutPanel.hpp"
#include "App/AlertDialogs.hpp"
#include "App/VelvixApp.hpp"
#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/Qt/SimScreenLayer.hpp"
#include "Platform/ScreenPlacementSlot.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "UI/Onboarding/ChromeSetupPresenter.hpp"

namespace velvix {

ProgramScreen::ProgramScreen(VelvixApp& app, sim::SimDesktop& desktop, platform::MainLoop& loop)
    : app_(app), view_(std::make_unique<qt::SimDesktopView>(desktop)) {
  qt::SimDesktopView* view = view_.get();
  app.services().placement->fill(view);
  view->onClose = [&app] { app.terminate(); };
  view->menuBar = &app.menuBar();
  view->picture = &app.desktopPicture();
  AboutPanel::attach(desktop.application(), view, loop);
  // The main menu's editing commands go to the text field that has the keyboard focus.
  app.delegate().mainMenu().editResponder = &qt::SimScreenLayer::performEditCommand;
  AlertDialogs::attach(desktop.application(), *view);
  // F2 starts the automatic set-up of the Chromium extension (as the settings window's General
  // pane does).
  auto* setUp = new QShortcut(QKeySequence(Qt::Key_F2), view);
  QObject::connect(setUp, &QShortcut::activated, [&app] { app.services().chromeSetup->start(); });
  // F3 opens Velvix again, as opening it from the file manager would: the reopen rule shows the
  // settings window (or the set-up window while the event tap does not run).
  auto* reopen = new QShortcut(QKeySequence(Qt::Key_F3), view);
  QObject::connect(reopen, &QShortcut::activated, [&app, &desktop] {
    bool visible = false;
    for (const auto& w : desktop.application().windows()) visible = visible || w.visible;
    app.delegate().applicationShouldHandleReopen(visible);
  });
  view->show();
}

ProgramScreen::~ProgramScreen() {
  // The program may outlive its screen (a test world, the simulation's quit): its panels then
  // place themselves with no window onto the desktop.
  app_.services().placement->fill(nullptr);
}

}  // namespace velvix
