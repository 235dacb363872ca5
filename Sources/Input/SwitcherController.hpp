#pragma once
// Runs one chord at a time: from the first trigger-Tab press (the chord opens) through steps, row
// moves, closes and tab moves, to the release of the trigger modifier (the chord commits and the
// selection is activated) or a cancel. It takes the ranked list when the chord opens and keeps a
// private copy, shows the HUD after 0.1 s (at once on a further Tab, never for a quick tap),
// guards against a lost modifier release with two timers, and checks browser tabs in the
// background while the chord is open. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/ChordSnapshot.hpp"
#include "Core/SwitchableItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/MainLoop.hpp"
#include "Support/AliveToken.hpp"

namespace velvix {

struct Services;
class HUDController;

class SwitcherController {
 public:
  static constexpr double kHUDRevealDelay = 0.1;
  // How long before the reveal the HUD is laid out and its frost made, while the loop is idle: a
  // chord released sooner (a quick switch) pays nothing for it.
  static constexpr double kHUDPrepareAhead = 0.04;
  static constexpr double kStuckChordInterval = 1.0;
  static constexpr int kStuckChordTicks = 2;
  static constexpr double kReleasePollInterval = 0.03;
  static constexpr double kSlowBeginMilliseconds = 100;
  static constexpr double kSnapshotFreshFor = 1.5;
  // What the chords freed is handed back this long after the last of them ended: chords in quick
  // succession take their memory again from what the process holds.
  static constexpr double kReturnMemoryAfter = 2.0;

  explicit SwitcherController(Services& services);
  ~SwitcherController();

  // The open chord's entries; nothing when no chord is open.
  const std::vector<SwitchableItem>* session() const { return session_.get(); }
  std::size_t index() const { return index_; }
  bool isHUDShown() const { return hudShown_; }
  std::uint64_t generation() const { return generation_; }
  HUDController& hud() { return *hud_; }

  // Opens a chord; false when the list is empty (no chord).
  bool begin(bool reverse, bool watchingRelease);
  void step(bool reverse);
  void stepRow(bool down);
  void commit();
  void cancel();
  void watchForRelease();
  // A mouse-down anywhere (global, top-left origin): outside the HUD it dismisses the chord.
  void handleMouseDown(Point location);
  void closeItem(std::size_t position);
  void moveTab(std::size_t from, std::size_t onto);

  // The trigger modifier of the chord: Option in Option-Tab mode, else Command.
  std::uint64_t triggerFlag() const;

 private:
  // Carries out the last commit's activation if it waits still.
  void activateCommitted();
  bool triggerHeld() const;
  void showHUD();
  void showHUDSoon();
  void startStuckChordWatchdog();
  void stopStuckChordWatchdog();
  void verifySession(const std::vector<SwitchableItem>& list);
  void verifyBrowsers(const std::array<bool, browsers::kCount>& listed, std::uint64_t generation);
  void pruneSession(Browser browser, const std::set<std::string>& removed, std::size_t liveKeys);
  void logSnapshot(const std::vector<SwitchableItem>& list) const;
  void closeChord();
  void returnMemoryLater();
  struct RankedList;
  std::shared_ptr<RankedList> freeRankedList();
  std::vector<SwitchableItem>& ownSession();

  Services& services_;
  // Shared with the HUD, which draws the same list: a change to it is made to a copy of its own
  // (`ownSession`), as a list ranked into one of `ranked_` must stay as ranked.
  std::shared_ptr<std::vector<SwitchableItem>> session_;
  // The lists the chords rank into, kept for the chords after: their storage serves again instead
  // of being freed and allocated anew at every chord, and the entries already in their places
  // are not copied again. A list serves when nobody else holds it (the session, the HUD, an
  // activation under way). Two, as the HUD keeps the last chord's list until it is given the next.
  std::array<std::shared_ptr<RankedList>, 2> ranked_;
  std::uint64_t rankings_ = 0;
  // What the last chord's start read of the platform. It serves only inside begin, but is kept
  // past it: freeing the window server's rows (thousands of small blocks) is no part of the
  // answer to the key press. It goes at the loop's next turn after the chord
  // opened, with the browsers' checks, or when the next chord starts.
  std::optional<ChordSnapshot> lastSnapshot_;
  std::size_t index_ = 0;
  std::unique_ptr<HUDController> hud_;
  std::uint64_t generation_ = 0;
  // A committed chord's activation, until the loop's next turn (or the next chord) carries it out.
  std::function<void()> committed_;
  platform::Timer hudRevealTimer_;
  platform::Timer hudPrepareTimer_;
  platform::Timer returnMemoryTimer_;
  bool hudPrepared_ = false;        // laid out ahead of a show that has not come
  bool sessionAsPrepared_ = false;  // the session is still the list the HUD was prepared for
  bool hudShown_ = false;
  bool hudPending_ = false;  // shown for the chord, on screen at the loop's next turn
  platform::Timer stuckChordTimer_;
  int chordModifierUpTicks_ = 0;
  platform::Timer releasePoll_;
  AliveToken alive_;
};

}  // namespace velvix
