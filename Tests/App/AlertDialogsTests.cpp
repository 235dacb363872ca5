/*
 * Checks that alerts the application asks are shown through AlertDialogs on a simulated desktop
 * view. The first test takes one consent question from showAlert through to its answer callback.
 * The second shows each of three questions at two window sizes and checks that every button is
 * whole. Each test builds its own world and view, attaches the dialogs to that view, and only then
 * asks; the box is found again through visibleMessageBox.
 */
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "App/AlertDialogs.hpp"
#include "Core/QuitCleanup.hpp"
#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/Qt/SimScreenLayer.hpp"
#include "Support/TerminalIntegrationInstaller.hpp"
#include "Support/VSCodeKeybindingsInstaller.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/Screenshots.hpp"
#include "TestSupport/TestWorld.hpp"
#include "TestSupport/WholePanels.hpp"

namespace velvix {
namespace {

TEST(AlertDialogs, AFloatingQuestionAppearsOverTheDesktopWindowAndTakesTheAnswer) {
  test::ensureQtApplication();
  test::TestWorld world;
  qt::SimDesktopView desktopWindow(world.desktop);
  desktopWindow.resize(800, 500);
  desktopWindow.show();
  // Attaching after the view exists gives the alerts a desktop window to be composed into, which
  // the findChild lookup below depends on.
  AlertDialogs::attach(world.desktop.application(), desktopWindow);

  int answer = -1;
  // showAlert takes the message, the informative text, the button labels in order and a callback;
  // the callback gets the index of the chosen label.
  world.desktop.application().showAlert(
      TerminalIntegrationInstaller::kConsentMessage, TerminalIntegrationInstaller::kConsentText,
      {TerminalIntegrationInstaller::kAllowButton, TerminalIntegrationInstaller::kNotNowButton},
      [&](int button) { answer = button; });
  QMessageBox* box = test::visibleMessageBox();
  ASSERT_TRUE(box);
  // Composed on the window's screen, not a window of its own.
  QWidget* panel = desktopWindow.findChild<QWidget*>("velvix.alert.window");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  // A graphics proxy means the box sits in the view's scene rather than in a top-level window.
  EXPECT_TRUE(box->graphicsProxyWidget());
  EXPECT_EQ(box->text().toStdString(), TerminalIntegrationInstaller::kConsentMessage);
  test::saveScreenshot(*box, "zsh-consent");
  // The Allow button is found by its label, not by its place among the buttons, because the layout
  // may reorder the buttons.
  QPushButton* allow = nullptr;
  for (auto* button : box->buttons())
    if (button->text() == TerminalIntegrationInstaller::kAllowButton)
      allow = qobject_cast<QPushButton*>(button);
  ASSERT_TRUE(allow);
  allow->click();
  // Allow was listed first, so its index is 0. The answer is checked right after the click,
  // without processing events, so the callback must run inside the click.
  EXPECT_EQ(answer, 0);
}

// Every alert the program asks is whole, at one pixel a point as in a smaller window: laid out
// before it is sized, each button inside its panel, drawn to its edges, wide enough for its label.
TEST(AlertDialogs, EveryQuestionIsWholeAtOnePixelAPointAndScaled) {
  test::ensureQtApplication();
  test::TestWorld world;
  qt::SimDesktopView desktopWindow(world.desktop);
  desktopWindow.show();
  AlertDialogs::attach(world.desktop.application(), desktopWindow);
  struct Question {
    std::string message, text;
    std::vector<std::string> buttons;
  };
  const Question questions[] = {
      {QuitCleanup::kMessage,
       QuitCleanup::kInformativeText,
       {QuitCleanup::kUnmuteButton, QuitCleanup::kLeaveMutedButton}},
      {TerminalIntegrationInstaller::kConsentMessage,
       TerminalIntegrationInstaller::kConsentText,
       {TerminalIntegrationInstaller::kAllowButton, TerminalIntegrationInstaller::kNotNowButton}},
      {VSCodeKeybindingsInstaller::kConsentMessage,
       VSCodeKeybindingsInstaller::kConsentText,
       {VSCodeKeybindingsInstaller::kAllowButton, VSCodeKeybindingsInstaller::kNotNowButton}},
  };
  for (const QSize size : {QSize(1440, 900), QSize(864, 540)}) {
    desktopWindow.resize(size);
    for (const Question& question : questions) {
      // The desktop is pictured before the alert is asked, so expectWholeButtons can tell the
      // panel's pixels from those beneath it.
      const QImage beneath = test::pictureOf(desktopWindow);
      int answer = -1;
      world.desktop.application().showAlert(question.message, question.text, question.buttons,
                                            [&](int button) { answer = button; });
      const std::string what = question.message + " at " + std::to_string(size.width());
      // Every question has two buttons, so two whole buttons are expected at both sizes.
      EXPECT_EQ(test::expectWholeButtons(desktopWindow, beneath, "velvix.alert.window", what), 2) << what;
      QMessageBox* box = test::visibleMessageBox();
      ASSERT_TRUE(box);
      // Answering with the first button ends each question before the next is asked.
      box->buttons().front()->click();
      EXPECT_EQ(answer, 0);
    }
  }
}

}  // namespace
}  // namespace velvix
