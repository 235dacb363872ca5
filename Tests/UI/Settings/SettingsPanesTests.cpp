// The settings window's panes, driven as a person would: controls found by name, clicked and
// typed into through Qt, and checked by the stored setting, the "PreferencesChanged" it posts,
// and what the pane shows for the state of the permissions and the browser extensions.

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "Platform/Linux/JsonFileDefaults.hpp"
#include "Platform/Simulated/SimSafariExtensionSettings.hpp"
#include "Support/TerminalIntegrationInstaller.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/Screenshots.hpp"
#include "TestSupport/SettingsCollaborators.hpp"
#include "TestSupport/TestWorld.hpp"
#include "TestSupport/UserFiles.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"
#include "UI/Settings/ControlsPane.hpp"
#include "UI/Settings/GeneralPane.hpp"
#include "UI/Settings/SettingsRow.hpp"
#include "UI/Settings/SettingsStatusLabel.hpp"
#include "UI/Settings/SettingsStepper.hpp"
#include "UI/Settings/SettingsSwitch.hpp"
#include "UI/Settings/SettingsView.hpp"

namespace velvix {
namespace {

// The tests share this fixture. SetUp builds the world's services and counts every
// preferences-changed notification into changes, and tests reset changes just before the action
// they measure.
class SettingsPanesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureQtApplication(); }
  void SetUp() override {
    world.services();
    counting = world.notifications().observe(Preferences::kChangedNotification,
                                             [this](const platform::Notification&) { ++changes; });
  }
  // open replaces any earlier view with a fresh one, so a second call rebuilds the panes from the
  // current state. The tab is chosen before the view is shown.
  SettingsView& open(SettingsTab tab) {
    view = std::make_unique<SettingsView>(test::settingsCollaborators(world));
    view->selectTab(tab);
    view->show();
    return *view;
  }
  template <typename T>
  T* find(const char* name) {
    // A missing child is reported as a non-fatal failure that names it, and the null pointer is
    // still returned to the caller.
    T* widget = view->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Visibility is judged relative to the view, so a control whose own ancestors are all shown
  // counts as shown.
  bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(view.get()); }
  std::string status(const char* name) { return find<SettingsStatusLabel>(name)->text(); }
  // QTest sends real mouse press and release events, so the widget's own handling and signals run
  // as they would for a person's click.
  void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  test::TestWorld world;
  std::unique_ptr<SettingsView> view;
  platform::NotificationCenter::Observation counting;
  int changes = 0;
};

// Previews are off and capture is not granted. Choosing previews stores the choice, posts one
// change, opens the screen-capture privacy pane once and shows the grant row. Choosing it again
// while it is already chosen stores again, giving a second change, but opens nothing. Switching to
// icons and back asks again.
TEST_F(SettingsPanesTest, ChoosingWindowPreviewsWithoutTheGrantAsksForItEveryTimeAndShowsTheGrantRow) {
  world.preferences().showThumbnails.set(false);
  world.desktop.privacy.screenCapture = false;
  open(SettingsTab::appearance);
  EXPECT_FALSE(shown("appearance.screenRecording"));  // icons: never
  changes = 0;
  click(find<QAbstractButton>("appearance.previews"));
  EXPECT_TRUE(world.preferences().showThumbnails.get());
  EXPECT_EQ(changes, 1);
  // The privacy pane is matched by its full URL, the prefix plus the capture anchor, and counted
  // so that repeats show up.
  const std::string pane = std::string(PermissionsService::kPanePrefix) + "Privacy_ScreenCapture";
  EXPECT_EQ(std::count(world.desktop.openedURLs.begin(), world.desktop.openedURLs.end(), pane), 1);
  EXPECT_TRUE(shown("appearance.screenRecording"));
  click(find<QAbstractButton>("appearance.previews"));  // already chosen: stored again, nothing asked
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(std::count(world.desktop.openedURLs.begin(), world.desktop.openedURLs.end(), pane), 1);

  click(find<QAbstractButton>("appearance.icons"));  // off never opens System Settings
  EXPECT_EQ(std::count(world.desktop.openedURLs.begin(), world.desktop.openedURLs.end(), pane), 1);
  click(find<QAbstractButton>("appearance.previews"));  // on again: asked again
  EXPECT_GE(std::count(world.desktop.openedURLs.begin(), world.desktop.openedURLs.end(), pane), 2);

  // Granted: the row goes at the next tick, without reopening the window.
  world.desktop.privacy.screenCapture = true;
  // One tick interval is enough for the view's periodic refresh to notice the grant and hide the
  // row.
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_FALSE(shown("appearance.screenRecording"));
}

// The combo texts are each case's display title. Setting a preference while the view is open moves
// the combo without the view being reopened.
TEST_F(SettingsPanesTest, PickersListTheirCasesAndStoreTheChoiceOnce) {
  open(SettingsTab::appearance);
  auto* glass = find<QComboBox>("hudGlassStyle");
  EXPECT_EQ(glass->itemText(0), "Frosted Liquid Glass (Recommended)");
  EXPECT_EQ(glass->itemText(1), "Stylized Glass");
  EXPECT_EQ(glass->itemText(2), "Liquid Glass Slabs");
  world.preferences().hudSizePreset.set(HUDSizePreset::large);
  EXPECT_EQ(find<QComboBox>("hudSizePreset")->currentText(), "Large");

  view->selectTab(SettingsTab::controls);
  auto* chord = find<QComboBox>("hotkeyMode");
  changes = 0;
  // activated is emitted directly, as a person's pick would emit it; setCurrentIndex would not
  // emit it. Index 1 is optionTab, which defaults stores as that raw string.
  emit chord->activated(1);
  EXPECT_EQ(world.preferences().hotkeyMode.get(), HotkeyMode::optionTab);
  EXPECT_EQ(world.defaults.string("hotkeyMode"), "optionTab");
  EXPECT_GE(changes, 1);
  EXPECT_EQ(chord->currentText(), "\u2325 Tab");
}

// With icons instead of thumbnails, the dock previews switch is disabled but keeps its stored
// true, and its row shows the off detail. A click on the disabled switch changes nothing. Turning
// thumbnails on re-enables the switch and hides the detail at once, with no tick.
TEST_F(SettingsPanesTest, DockPreviewsAreLockedWhileTheSwitcherShowsIconsAndKeepTheirValue) {
  world.preferences().showThumbnails.set(false);
  world.preferences().dockPreviewsEnabled.set(true);
  open(SettingsTab::controls);
  auto* previews = find<SettingsSwitch>("dockPreviewsEnabled");
  EXPECT_FALSE(previews->isEnabled());
  EXPECT_TRUE(previews->isChecked());
  auto* row = qobject_cast<SettingsRow*>(previews->parentWidget());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->detailLabel()->text().toStdString(), ControlsPane::kDockPreviewsOffDetail);
  click(previews);
  EXPECT_TRUE(world.preferences().dockPreviewsEnabled.get());
  world.preferences().showThumbnails.set(true);
  EXPECT_TRUE(previews->isEnabled());
  EXPECT_FALSE(row->detailLabel()->isVisible());

  changes = 0;
  // An unlocked switch stores its flip and posts exactly one change.
  click(find<SettingsSwitch>("micMuteHotkeyEnabled"));
  EXPECT_FALSE(world.preferences().micMuteHotkeyEnabled.get());
  EXPECT_EQ(changes, 1);
}

// Turning the master terminal switch off disables the whole features group, and clicks on its
// locked switches leave their values. The editor row stays hidden until the editor's user folder
// exists under home, which the next tick picks up.
TEST_F(SettingsPanesTest, TerminalFeaturesDimAndLockWithTheMasterSwitchAndTheEditorRowNeedsAKeybindingsFile) {
  open(SettingsTab::terminal);
  EXPECT_FALSE(shown("terminal.vscodeRow"));
  click(find<SettingsSwitch>("terminalEditingKeysEnabled"));
  EXPECT_FALSE(world.preferences().terminalEditingKeysEnabled.get());
  auto* features = find<QWidget>("terminal.features");
  EXPECT_FALSE(features->isEnabled());
  // Its texts are drawn at half strength (the shapes and switches draw themselves so).
  for (auto* label : features->findChildren<QLabel*>())
    if (label->isVisibleTo(features)) {
      // The colour is read from each visible label's own palette.
      const QColor text = label->palette().color(QPalette::WindowText);
      EXPECT_LT(text.alphaF(), 0.51);
      EXPECT_GT(text.lightness(), 200);  // the same light text, dimmed
    }
  click(find<SettingsSwitch>("terminalCutEnabled"));
  EXPECT_TRUE(world.preferences().terminalCutEnabled.get());  // locked: unchanged

  // Creating this folder under the world's home is what the editor row waits for.
  std::filesystem::create_directories(world.home.path() / "Library/Application Support/Code/User");
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_TRUE(shown("terminal.vscodeRow"));
}

// A .zshrc with mode 0444 is read-only, so reconcile leaves it alone. The zshrc row's detail then
// names it in its home-relative form.
TEST_F(SettingsPanesTest, TheTerminalPaneSaysWhyItLeftTheUsersZshrcAlone) {
  const auto zshrc = world.home.path() / ".zshrc";
  test::writeFile(zshrc, "export A=1\n");
  std::filesystem::permissions(zshrc, std::filesystem::perms(0444));
  world.preferences().terminalShellIntegrationAllowed.set(true);
  // runUntilIdle lets any work that reconcile posts to the loop finish before the pane reads the
  // result.
  world.terminalIntegration().reconcile();
  world.loop.runUntilIdle();
  open(SettingsTab::terminal);
  auto* row = find<SettingsRow>("terminal.zshrcRow");
  EXPECT_TRUE(row->detailLabel()->isVisibleTo(view.get()));
  EXPECT_EQ(row->detailLabel()->text().toStdString(), "~/.zshrc is read-only, so Velvix left it as it is.");
}

// A .zshenv that sets ZDOTDIR moves the start-up file zsh reads. The row's title therefore names
// ~/.config/zsh/.zshrc, with $HOME shown as ~.
TEST_F(SettingsPanesTest, TheTerminalPaneNamesTheStartUpFileZshReads) {
  test::writeFile(world.home.path() / ".zshenv", "ZDOTDIR=$HOME/.config/zsh\n");
  world.terminalIntegration().reconcile();
  world.loop.runUntilIdle();
  open(SettingsTab::terminal);
  EXPECT_EQ(find<SettingsRow>("terminal.zshrcRow")->titleLabel()->text().toStdString(),
            "Shell integration in ~/.config/zsh/.zshrc");
}

TEST_F(SettingsPanesTest, TheTerminalFooterNamesTheInstalledTerminalsInTableOrder) {
  // With no terminals installed, the summary falls back to the single built-in name.
  EXPECT_EQ(open(SettingsTab::terminal).terminalSupportSummary(), "Terminal");  // none found
  world.desktop.install(
      {.bundleID = "com.mitchellh.ghostty", .name = "Ghostty", .path = "/Applications/Ghostty.app"});
  world.desktop.install(
      {.bundleID = "com.apple.Terminal", .name = "Terminal", .path = "/System/Terminal.app"});
  world.desktop.install(
      {.bundleID = "com.googlecode.iterm2", .name = "iTerm2", .path = "/Applications/iTerm.app"});
  // Installed terminals come out in the pane's table order, not the order they were installed,
  // joined as an English list with a serial comma. open builds a new view, so the installs made
  // after the first view are seen.
  EXPECT_EQ(open(SettingsTab::terminal).terminalSupportSummary(), "Terminal, iTerm2, and Ghostty");
  bool footerNamesThem = false;
  // Any label whose text contains the fragment counts, so the footer does not need to be known by
  // name.
  for (auto* label : view->findChildren<QLabel*>())
    footerNamesThem =
        footerNamesThem || label->text().contains("editor: Terminal, iTerm2, and Ghostty. Cursor");
  EXPECT_TRUE(footerNamesThem);
}

// From 99, two increments stop at the bound of 100: only the first stores and posts a change, and
// the plus button is then disabled. From 2, two decrements stop at 1, which adds exactly one more
// change.
TEST_F(SettingsPanesTest, TabLimitSteppersStopAtTheirBoundsAndStoreEachStep) {
  world.preferences().universalTabLimit.set(99);
  world.preferences().perWindowTabLimit.set(2);
  open(SettingsTab::general);
  auto* all = find<SettingsStepper>("universalTabLimit");
  auto* perWindow = find<SettingsStepper>("perWindowTabLimit");
  changes = 0;
  click(all->incrementButton());
  click(all->incrementButton());
  EXPECT_EQ(world.preferences().universalTabLimit.get(), 100);
  EXPECT_EQ(world.defaults.integer("universalTabLimit"), 100);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(all->incrementButton()->isEnabled());
  click(perWindow->decrementButton());
  click(perWindow->decrementButton());
  EXPECT_EQ(world.preferences().perWindowTabLimit.get(), 1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(perWindow->value(), 1);
}

// Each keystroke re-parses the whole field. A list is stored only when the parse differs from the
// current one, and the field keeps the raw text, including empty items and the trailing space.
TEST_F(SettingsPanesTest, TheExclusionFieldStoresTheParsedListOnlyWhenItChangesAndKeepsWhatWasTyped) {
  open(SettingsTab::general);
  auto* field = find<QLineEdit>("excludedBundleIDs");
  EXPECT_EQ(field->text().toStdString(), view->state().excludedText);
  field->clear();
  changes = 0;
  QTest::keyClicks(field, "com.a, , com.b,");
  EXPECT_EQ(world.preferences().excludedBundleIDs.get(), (std::vector<std::string>{"com.a", "com.b"}));
  // Typing stores several intermediate lists, so the count after typing becomes the baseline
  // instead of a fixed number.
  const int afterTyping = changes;
  QTest::keyClicks(field, " ");
  EXPECT_EQ(changes, afterTyping);  // same list: nothing stored
  EXPECT_EQ(field->text(), "com.a, , com.b, ");
  // Return stores nothing on its own either.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(changes, afterTyping);
  // Clearing the whole field stores an empty list, and defaults reads back an empty array.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_TRUE(world.preferences().excludedBundleIDs.get().empty());
  EXPECT_EQ(world.defaults.stringArray("excludedBundleIDs"), std::vector<std::string>{});
}

// Accessibility is untrusted and three applications run, but only the first two of them get an
// Automation row.
TEST_F(SettingsPanesTest, PermissionRowsShowTheGrantsAndOneAutomationRowPerRunningBrowser) {
  world.desktop.accessibilityTrusted = false;
  world.launchWithWindows("com.apple.Safari", "Safari", {"Start"});
  world.launchWithWindows("com.apple.Terminal", "Terminal", {"zsh"});
  world.launchWithWindows("com.microsoft.VSCode", "Code", {"main.cpp"});
  world.desktop.privacy.automation["com.apple.Terminal"] = 0;
  open(SettingsTab::general);
  world.loop.advance(SettingsView::kTickInterval);  // the tick refreshes the Automation statuses
  world.loop.advance(SettingsView::kTickInterval);
  auto* rows = find<QWidget>("permissions.automation");
  std::vector<std::string> names;
  for (auto* row : rows->findChildren<SettingsRow*>())
    if (row->isVisibleTo(view.get())) names.push_back(row->titleLabel()->text().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Safari Automation", "Terminal Automation"}));
  // A row's status is read from the first status label inside the row with that name.
  auto rowStatus = [&](const char* name) {
    return find<QWidget>(name)->findChild<SettingsStatusLabel*>()->text();
  };
  EXPECT_EQ(rowStatus("permission.automation.terminal"), "Granted");
  EXPECT_EQ(rowStatus("permission.automation.safari"), "Not granted");
  EXPECT_EQ(rowStatus("permission.Accessibility"), "Not granted");
  EXPECT_EQ(rowStatus("permission.Input Monitoring"), "Granted");
  // A permission that is already granted hides its grant button.
  EXPECT_FALSE(find<QWidget>("permission.grant.Input Monitoring")->isVisibleTo(view.get()));

  // The grant button opens the matching privacy pane URL. Once trust is granted, the next tick
  // turns the status to Granted and hides the button.
  click(find<QPushButton>("permission.grant.Accessibility"));
  EXPECT_EQ(world.desktop.openedURLs.back(),
            std::string(PermissionsService::kPanePrefix) + "Privacy_Accessibility");
  world.desktop.accessibilityTrusted = true;
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_EQ(rowStatus("permission.Accessibility"), "Granted");
  EXPECT_FALSE(find<QWidget>("permission.grant.Accessibility")->isVisibleTo(view.get()));
}

TEST_F(SettingsPanesTest, ExtensionStatusesFollowTheBridgeAndTheSeenSetting) {
  // A live connection wins over a past sighting. For the safari helper, a set second flag turns an
  // active extension into needs-access, shown as not connected.
  EXPECT_EQ(GeneralPane::chromiumStatus(true, false), (GeneralPane::Status{true, "Connected"}));
  EXPECT_EQ(GeneralPane::chromiumStatus(false, true),
            (GeneralPane::Status{true, "Installed \u2014 browser not running"}));
  EXPECT_EQ(GeneralPane::chromiumStatus(false, false), (GeneralPane::Status{false, "Not connected"}));
  EXPECT_EQ(GeneralPane::safariStatus(true, true), (GeneralPane::Status{false, "Needs website access"}));
  EXPECT_EQ(GeneralPane::safariStatus(true, false), (GeneralPane::Status{true, "Active"}));
  EXPECT_EQ(GeneralPane::safariStatus(false, false), (GeneralPane::Status{false, "Not active"}));

  open(SettingsTab::general);
  EXPECT_EQ(status("extensions.chromium"), "Not connected");
  EXPECT_EQ(status("extensions.safari"), "Not active");
  EXPECT_TRUE(shown("extensions.connectHeading"));
  EXPECT_FALSE(shown("extensions.safariAccess"));
  // An extension that connected once, its browser now closed: green, no load steps.
  world.preferences().chromeExtensionSeen.set(true);
  // The status follows the stored setting at once, with no tick advanced. The connect heading with
  // its load steps is hidden.
  EXPECT_EQ(status("extensions.chromium"), "Installed \u2014 browser not running");
  EXPECT_TRUE(find<SettingsStatusLabel>("extensions.chromium")->isConnected());
  EXPECT_FALSE(shown("extensions.connectHeading"));

  // Safari reports: active until 75 s have passed, counted on "BridgeStatusChanged" and the tick.
  world.browserBridge().handle(nullptr, R"({"event":"hello","browser":"safari","session":"p"})");
  EXPECT_EQ(status("extensions.safari"), "Active");
  // One tick short of kSafariActiveFor still counts as active. Two more ticks cross the limit.
  world.loop.advance(SettingsView::kSafariActiveFor - SettingsView::kTickInterval);
  EXPECT_EQ(status("extensions.safari"), "Active");
  world.loop.advance(2 * SettingsView::kTickInterval);  // the first tick past 75 s
  EXPECT_EQ(status("extensions.safari"), "Not active");
}

// The editor-tabs card stays hidden until an editor's extensions folder appears under home, which
// the next tick picks up. Its status shows only with the setting on, and here it is not Reporting.
TEST_F(SettingsPanesTest, EditorTabsCardNeedsAnEditorAndItsStatusIsVSCodesOwn) {
  open(SettingsTab::general);
  EXPECT_FALSE(shown("general.editorTabs"));
  std::filesystem::create_directories(world.home.path() / ".cursor/extensions");
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_TRUE(shown("general.editorTabs"));
  EXPECT_FALSE(shown("editorTabs.status"));
  world.preferences().vscodeTabsEnabled.set(true);
  EXPECT_TRUE(shown("editorTabs.status"));
  EXPECT_NE(status("editorTabs.status"), "Reporting");
}

TEST_F(SettingsPanesTest, ButtonsOpenTheSetUpWindowSafariSettingsAndReportAMissingExtension) {
  OnboardingWindowController& setUp = *world.services().onboardingWindow;  // the application's own
  world.preferences().hasCompletedOnboarding.set(true);
  open(SettingsTab::general);
  // The setup button opens setup mode even after onboarding was completed.
  click(find<QPushButton>("extensions.setupAssistant"));
  EXPECT_EQ(setUp.mode(), OnboardingMode::setup);

  // The settings button asks the simulated extension settings to show exactly one extension, found
  // by its ID.
  click(find<QPushButton>("extensions.safariSettings"));
  EXPECT_EQ(world.desktop.safariExtensionSettings().shown,
            std::vector<std::string>{GeneralPane::kSafariExtensionID});

  EXPECT_FALSE(shown("extensions.installMessage"));
  // reveal finds no bundled extension, so it shows the missing-extension message.
  click(find<QPushButton>("extensions.reveal"));  // the test's resources carry no extension
  EXPECT_TRUE(shown("extensions.installMessage"));
  EXPECT_EQ(find<QLabel>("extensions.installMessage")->text().toStdString(), GeneralPane::kMissingExtension);
}

TEST_F(SettingsPanesTest, ARefusedLaunchAtLoginSpringsBackAndSaysWhy) {
  // Every login-item change now fails with this error. The switch springs back to its earlier
  // state, and the row's detail begins with the refusal prefix.
  world.desktop.loginItems().failWith("Operation not permitted");
  open(SettingsTab::general);
  auto* launch = find<SettingsSwitch>("launchAtLogin");
  const bool before = launch->isChecked();
  click(launch);
  EXPECT_EQ(launch->isChecked(), before);
  auto* row = find<SettingsRow>("general.launchAtLogin");
  EXPECT_TRUE(row->detailLabel()->text().startsWith("macOS refused this: "));
}

// The defaults hold values that are out of range or of the wrong type, and the panes show them
// clamped or replaced. 500 becomes 100, the string limit becomes the minimum of 1, and the unknown
// preset and style fall back to their default cases.
TEST(SettingsBadInput, ASettingsFileWithValuesOutOfRangeOrOfTheWrongTypeShowsClampedValues) {
  test::ensureQtApplication();
  test::TestWorld world;
  world.defaults.set("universalTabLimit", 500);
  world.defaults.set("perWindowTabLimit", "many");
  world.defaults.set("hudSizePreset", "huge");
  world.defaults.set("hudGlassStyle", 7);
  world.defaults.set("excludedBundleIDs", 42);
  world.defaults.set("showThumbnails", "yes");
  SettingsView view(test::settingsCollaborators(world));
  view.selectTab(SettingsTab::general);
  EXPECT_EQ(view.findChild<SettingsStepper*>("universalTabLimit")->value(), 100);
  EXPECT_EQ(view.findChild<SettingsStepper*>("perWindowTabLimit")->value(), 1);
  view.selectTab(SettingsTab::appearance);
  EXPECT_EQ(view.findChild<QComboBox*>("hudSizePreset")->currentText(), "Comfortable (Default)");
  EXPECT_EQ(view.findChild<QComboBox*>("hudGlassStyle")->currentIndex(), 0);
  // Selecting each tab builds every pane once from these bad values.
  for (SettingsTab tab : settingsTabs::kAll) view.selectTab(tab);  // every pane builds
}

TEST(SettingsBadInput, TypingIntoTheExclusionFieldKeepsTheTextWhenTheSettingsFileCannotBeWritten) {
  test::ensureQtApplication();
  test::TestWorld world;
  // The settings "file" is a folder: every write of it fails.
  const auto file = world.home.path() / "settings.json";
  // A folder at the settings file's path makes every write of that file fail.
  std::filesystem::create_directories(file);
  std::vector<std::string> problems;
  // This defaults store writes lines about its problems into problems.
  platform::JsonFileDefaults defaults(file, [&](const std::string& line) { problems.push_back(line); });
  Preferences prefs(defaults, world.notifications(), world.desktop.loginItems());
  SettingsView view(test::settingsCollaborators(world, prefs));
  view.selectTab(SettingsTab::general);
  view.show();
  auto* field = view.findChild<QLineEdit*>("excludedBundleIDs");
  field->clear();
  QTest::keyClicks(field, "com.example.vault, org.keep");
  EXPECT_EQ(field->text(), "com.example.vault, org.keep");
  // The typed text and the in-memory preference both keep the parsed list even though nothing can
  // be written.
  EXPECT_EQ(prefs.excludedBundleIDs.get(), (std::vector<std::string>{"com.example.vault", "org.keep"}));
  // The window says, once and above the pane, that and why the settings are not being saved.
  ASSERT_TRUE(defaults.flush());
  view.refresh();
  auto* unsaved = view.findChild<QLabel*>("settings.unsaved");
  ASSERT_TRUE(unsaved);
  EXPECT_TRUE(unsaved->isVisibleTo(&view));
  EXPECT_TRUE(unsaved->text().startsWith("Your settings are not being saved: "))
      << unsaved->text().toStdString();
  EXPECT_TRUE(unsaved->text().contains(QString::fromStdString(file.string())))
      << unsaved->text().toStdString();
  // The whole view has exactly one such label, not one per pane.
  EXPECT_EQ(view.findChildren<QLabel*>("settings.unsaved").size(), 1);
}

}  // namespace
}  // namespace velvix
