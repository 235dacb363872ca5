#pragma once
// The one inventory of everything the switcher can list — applications, their windows, and
// browser, terminal and editor tabs — each with the time it was last used. Entries come in by
// seeding at launch, bumps when applications are activated or left, the mark after a successful
// activation and the tab reports; they leave by removal, caps, termination and the checks of the
// ranked list and the reconcile pass. The entries and the bookkeeping beside them are private:
// others read them through entries() and find() and change them only through the operations
// below. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/SwitchableItem.hpp"
#include "Core/TabPack.hpp"
#include "Core/WindowList.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Support/AliveToken.hpp"
#include "Support/Browser.hpp"
#include "Support/IntegerSet.hpp"

namespace velvix {

namespace platform {
class MainLoop;
class ProcessTable;
class Workspace;
}  // namespace platform
class AXWindowBridge;
class AppMonitor;
class AppleScriptBridge;
class BrowserBridge;
class ChordSnapshot;
class DebugLog;
class PermissionsService;
class Preferences;
class RunningApps;
class ThumbnailStore;

class MRUManager {
 public:
  static constexpr double kTabExpiry = 1500.0;            // seconds since last use, at ranking
  static constexpr double kOffScreenCheckDeadline = 0.3;  // Accessibility budget of the ranked list
  static constexpr double kMinimizedSeedBudget = 1.5;
  static constexpr double kDeactivationBackdate = 0.75;
  static constexpr int kDeadWindowStrikes = 2;
  static constexpr double kRecentActivationGrace = 6.0;
  static constexpr int kStrikeLimit = 3;
  static constexpr double kVerificationInterval = 1.5;
  // The tab entry that stands for a browser's focused window that is not a tab window.
  static constexpr const char* kAuxPlaceholderURL = "velvix-aux://focused";
  // A full sync may have been taken before the single-tab reports that arrived just ahead of it:
  // for this long a reported close or focused activation outranks what a sync says.
  static constexpr double kReportOutranksSyncFor = 2.0;

  // What the inventory follows and asks: the platform's applications and windows, the settings,
  // the pictures of its entries, and the bridges that report and verify browser tabs.
  struct Collaborators {
    platform::MainLoop& loop;
    platform::Workspace& workspace;
    platform::ProcessTable& processes;
    platform::NotificationCenter& notifications;
    DebugLog& log;
    Preferences& preferences;
    WindowList& windowList;
    AXWindowBridge& ax;
    RunningApps& runningApps;
    ThumbnailStore& thumbnails;
    BrowserBridge& browserBridge;
    AppleScriptBridge& appleScripts;
    PermissionsService& permissions;
    AppMonitor& appMonitor;
  };

  explicit MRUManager(Collaborators collaborators);
  MRUManager(const MRUManager&) = delete;
  MRUManager& operator=(const MRUManager&) = delete;

  // Every entry, in insertion order (not recency order; rankings sort on demand).
  const std::vector<SwitchableItem>& entries() const { return items_.all(); }
  // The entry with the id, if any. Good until the inventory next changes.
  const SwitchableItem* find(const std::string& id) const;

  // Entries the user really used come before estimated (seeded) ones, then the later use first.
  static bool recencyBefore(const SwitchableItem& a, const SwitchableItem& b) {
    return recencyBefore(a.seeded, a.lastActivatedAt, b.seeded, b.lastActivatedAt);
  }
  static bool recencyBefore(bool aSeeded, double aDate, bool bSeeded, double bDate) {
    if (aSeeded != bSeeded) return !aSeeded;
    return aDate > bDate;
  }
  static void sortByRecency(std::vector<SwitchableItem>& list);

  // ---- entries of applications and windows
  void seedRunningApps();
  // Records that the application was activated (or left) at `date`.
  void bumpApp(const platform::RunningApplication& app, double date);
  // The same inside a chord's start: the windows are told from what the start read.
  void bumpApp(const platform::RunningApplication& app, double date, const ChordSnapshot& chord);
  void markActivated(const std::string& id);
  void refreshFrontWindow(const std::string& bundleID, std::int64_t windowNumber);
  // Inserts one application-kind entry, or merges it into the entry with its id: an estimate never
  // changes an entry the user used, and no date moves backwards.
  void upsertApp(const SwitchableItem& item);
  // The same for each of `batch` in order.
  void upsertApps(const std::vector<SwitchableItem>& batch);
  void removeItem(const std::string& id);
  void removeApp(const std::string& bundleID);
  std::optional<std::string> title(const std::string& id) const;
  std::optional<std::string> mostRecentTabItemID(Browser browser) const;
  // Applies the per-window and overall tab limits. A report that adds no tab and moves none
  // between windows cannot break them, and skips this.
  void enforceCaps();

  // ---- tab entries
  // "tab:<browser>:[<first 8 characters of the session>:]<tab id>" for tabs that extensions report.
  static std::string tabItemID(Browser browser, const std::optional<std::string>& session,
                               std::int64_t tabID);
  // 64-bit FNV-1a of the UTF-8 bytes, lowercase hexadecimal without leading zeros.
  static std::string stableHash(const std::string& text);
  // A URL that tells which tab is meant (not empty, not a blank or new-tab page).
  static bool isIdentifyingURL(const std::string& url);
  // A tab seen through Apple Events (position 1-based as the script gives it).
  void touchScriptedTab(Browser browser, const std::string& url, const std::string& title,
                        const std::string& windowID, std::optional<int> tabPosition, double date,
                        bool seeded);
  void refreshFrontTab(Browser browser, double date);
  // The browser quit: every tab entry of it goes.
  void purgeTabs(Browser browser);
  // Copies what an extension reported of a tab into the entry at `index`.
  void apply(const TabPack& pack, std::size_t index);

  // ---- reconciliation and expiry
  // The timer pass: expires old tabs and removes windows missing from two consecutive passes.
  void purgeDeadAndExpired();
  // Reconciles the browser's tab entries with the keys (URLs, ttys) of its open tabs, one per
  // tab; a tab missing from `strikeLimit` consecutive enumerations goes. Returns the removed ids.
  std::set<std::string> reconcile(Browser browser, const std::vector<std::string>& liveKeys, int strikeLimit);
  // The same over keys kept elsewhere (an enumeration's answer lists every open tab, tens of
  // thousands in a large browser, and is read without a string of its own for each).
  std::set<std::string> reconcileKeys(Browser browser, std::span<const std::string_view> liveKeys,
                                      int strikeLimit);
  // A scripted activation found no such tab: verify the browser's tabs soon.
  void noteUnresolvableTab(const std::string& id, Browser browser);

  // ---- the ranked list of a chord (no Accessibility call; then the off-screen check)
  // Both are told from what the chord's start read of the platform, `snapshot`; the forms without
  // one read the platform themselves, for callers outside a chord.
  std::vector<SwitchableItem> rankedForSwitcher();
  // Where each place of a list ranked earlier was copied from: the entry's position in the
  // inventory, and the entry's stamp then (see Items). Ranked again with it, the list copies only
  // the entries not already in their place as they are now: a chord after one that activated a
  // window moves a few entries, and most of a large list is already right. Whoever changes the
  // list otherwise clears it.
  struct ListSources {
    static constexpr std::uint32_t kNowhere = UINT32_MAX;
    std::vector<std::uint32_t> from;
    std::vector<std::uint64_t> stamps;
    // The places that the off-screen check marked minimized, which their inventory entry is not:
    // such a place holds its entry but for that mark, and only the mark is undone.
    std::vector<char> markedMinimized;
    void clear() {
      from.clear();
      stamps.clear();
      markedMinimized.clear();
    }
  };
  // The same into `list`, which may hold an earlier chord's entries: they are overwritten where
  // they lie, so their strings' storage serves again; with `sources`, those already right stay.
  void rankedForSwitcher(std::vector<SwitchableItem>& list, const ChordSnapshot& snapshot,
                         ListSources* sources = nullptr);
  // Takes the list by value: the chord hands over the list it just ranked, which is then
  // filtered where it lies instead of copied again. The places it changes leave `sources`.
  std::vector<SwitchableItem> resolvingOffScreenWindows(std::vector<SwitchableItem> list);
  std::vector<SwitchableItem> resolvingOffScreenWindows(std::vector<SwitchableItem> list,
                                                        const ChordSnapshot& snapshot,
                                                        ListSources* sources = nullptr);

  // What Accessibility told of each asked process's windows: nothing when it could not tell them,
  // else their numbers. The off-screen check runs inside the key press that opens a chord: the
  // answers lie in two arrays, without a node per number.
  class AXAnswers {
   public:
    void add(platform::Pid pid, std::optional<std::span<const std::int64_t>> numbers);
    // The numbers of `pid`'s windows, sorted, when it was asked and they could be told.
    std::optional<std::span<const std::int64_t>> windowsOf(platform::Pid pid) const;
    // False when `pid` was not asked, told at one look: most rows of the window list belong to
    // processes that were not asked.
    bool mayHave(platform::Pid pid) const { return asked_.contains(pid); }
    // Forgets every answer, keeping the room they took.
    void clear();

   private:
    struct Answer {
      platform::Pid pid;
      bool told;
      std::uint32_t begin, end;  // its run of `numbers_`
    };
    std::vector<Answer> answers_;  // in ascending process order
    std::vector<std::int64_t> numbers_;
    IntegerSet asked_;
    // The answer found last: the window list is asked about row by row, and one application's
    // windows mostly come one after another.
    mutable std::size_t last_ = 0;
  };
  struct OffScreenWindow {
    std::int64_t number;
    platform::Pid pid;
  };
  // The off-screen windows that their process's answer does not list and that lie on no hidden
  // Space (`onSpace`), sorted.
  static std::vector<std::int64_t> closedWindowNumbers(const std::vector<OffScreenWindow>& offScreen,
                                                       const AXAnswers& answers,
                                                       const std::set<std::int64_t>& onSpace);
  // The processes of `appPIDs` whose answer lists no window and that have none on a hidden Space
  // (`pidsOnSpace`, sorted), in the order of `appPIDs`.
  static std::vector<platform::Pid> pidsWithNoWindows(const std::vector<platform::Pid>& appPIDs,
                                                      const AXAnswers& answers,
                                                      const std::vector<platform::Pid>& pidsOnSpace);

  // Removes every entry matching `remove` together with its cached thumbnail. Every removal from
  // the inventory goes through here.
  void removeWhere(const std::function<bool(const SwitchableItem&)>& remove);

  // ---- tab reports of browser and editor extensions
  // A tab became active: it enters (or moves to) the front when its window has the focus, and
  // enters as an estimate otherwise. A private tab is dropped unless private tabs are listed.
  void tabActivated(Browser browser, const std::optional<std::string>& session, const TabPack& pack,
                    bool inFocusedWindow);
  // Title, address or position changed: refreshes an existing entry, never creates one.
  void tabUpdated(Browser browser, const std::optional<std::string>& session, const TabPack& pack);
  void tabRemoved(Browser browser, const std::optional<std::string>& session, std::int64_t tabID);
  // The tab took a new id; its entry keeps its date and picture.
  void tabReplaced(Browser browser, const std::optional<std::string>& session, std::int64_t oldTabID,
                   const TabPack& pack);
  // The reporter of one session went away: every extension tab of that exact session goes
  // (an absent session: the extension tabs reported without one).
  void purgeTabs(Browser browser, const std::optional<std::string>& session);
  // The complete tab list of one reporter: closed tabs go, listed ones are refreshed, each
  // window's active tab gets an entry, older Safari sessions are merged in. An empty list is
  // ignored.
  void adoptSync(Browser browser, const std::optional<std::string>& session,
                 const std::vector<SyncedWindow>& windows);
  // A still of the browser's front window for the tab entry, soon.
  void captureSoon(Browser browser, const std::string& itemID);

  // ---- for tests and benchmarks
  // Places each of `batch` in the inventory as it is: in place of the entry with its id, else after
  // the last entry, through the same insertion the operations use, so the change is counted and
  // stamped like theirs and the ranked list and the timer pass see it. Nothing is capped, ranked or
  // pictured. It exists for the entries no report makes (any kind, date, source or flags, to show
  // one rule at work) and for benchmarks' inventories of thousands, which reports would make slowly.
  void placeForTesting(const std::vector<SwitchableItem>& batch);
  // The three below read the bookkeeping beside the entries, for tests that check what reports
  // and enumerations left there; none of it can be changed from outside.
  // The entry of the tab the browser last reported active in its focused window, if any.
  std::optional<std::string> focusedTabID(Browser browser) const;
  // How many consecutive enumerations of its browser's tabs have missed the tab entry.
  int reconcileStrikes(const std::string& id) const;
  // Whether a scripted activation could not find the tab (its next miss removes it).
  bool isUnresolvable(const std::string& id) const { return unresolvableIDs_.contains(id); }

 private:
  void bumpApp(const platform::RunningApplication& app, double date, const ChordSnapshot* chord);
  struct PriorSessions {
    double date;
    bool seeded;
  };
  // After Safari's extension restarted: takes the entries of its earlier sessions that stand for
  // the reported tab out of the list, and gives the date and seeded flag the new entry inherits.
  std::optional<PriorSessions> adoptPriorSessions(Browser browser, const std::optional<std::string>& session,
                                                  const TabPack& pack);
  // Re-keys the entries of Safari's earlier sessions onto the tabs of a full report, or drops them.
  void reconcileForeignSessions(Browser browser, const std::optional<std::string>& session,
                                const std::vector<SyncedWindow>& windows);
  // A new extension tab entry from a reported tab (icon, date and seeded left to the caller).
  static SwitchableItem extensionTabEntry(Browser browser, const std::optional<std::string>& session,
                                          const TabPack& pack);
  bool includesPrivateTabs() const;
  // A reporter of the browser is connected under exactly this session.
  bool sessionIsConnected(Browser browser, const std::optional<std::string>& session) const;

 private:
  void creditSleepTime();
  void applyPreferences();
  void hideExcludedWindowTitles();
  void seedMinimizedWindows(double& offset);
  std::optional<std::string> windowTitle(const WindowList::Info& info,
                                         const platform::RunningApplication& app,
                                         const std::map<std::int64_t, std::string>& axTitles) const;
  SwitchableItem windowEntry(const WindowList::Info& info, const platform::RunningApplication& app,
                             const std::map<std::int64_t, std::string>& axTitles) const;
  // Brings an entry up to date with what was read of it again, as upsertApp does.
  static void merge(SwitchableItem& entry, const SwitchableItem& item);
  // The entry with the id, to change in place; the one lookup the edits share with find.
  SwitchableItem* entry(const std::string& id) {
    const SwitchableItem* found = find(id);
    return found ? &items_.change(static_cast<std::size_t>(found - items_.all().data())) : nullptr;
  }
  bool isExcluded(const std::string& bundleID) const;
  bool isDead(platform::Pid pid) const;
  void verifyTabs(Browser browser);

  bool isProvablyWindowless(platform::Pid pid) const;
  double now() const;

  // What the ranked list and the off-screen check work in, kept from chord to chord: arrays as
  // large as the inventory, freed and asked for again at every key press, cost more than the
  // work done in them. A call holds its scratch while it runs; a call made meanwhile works in one
  // of its own.
  struct RankingScratch;
  struct OffScreenScratch;
  struct ScratchDeleter {
    void operator()(RankingScratch* scratch) const;
    void operator()(OffScreenScratch* scratch) const;
  };
  std::unique_ptr<RankingScratch, ScratchDeleter> rankingScratch_;
  std::unique_ptr<OffScreenScratch, ScratchDeleter> offScreenScratch_;

  // Tab closes and focused activations reported lately (monotonic clock), which a full sync
  // arriving just after them must not undo.
  struct ReportedActivation {
    std::string id;
    double at = 0;
  };
  std::map<std::string, double> recentlyClosedTabs_;
  // The positions of the entries the last ranking ranked, in its order: where the next one
  // starts from. All of the inventory's (as a removal leaves them) unless some tabs had expired.
  std::vector<std::uint32_t> rankOrder_;
  bool rankOrderWhole_ = true;
  // Each browser's best tab (mostRecentTabItemID's rule) as the last ranking found it, which read
  // every entry: good while no entry changed since. A chord's start asks for it right after the
  // ranking, and a second look through tens of thousands of entries cost as much as the ranking.
  struct BestTabs {
    std::uint64_t edits;
    std::array<std::uint32_t, browsers::kCount> index;  // UINT32_MAX for none
  };
  std::optional<BestTabs> bestTabs_;
  std::map<Browser, ReportedActivation> recentFocusedActivation_;
  void noteClosedTab(const std::string& id);
  bool closedLately(const std::string& id) const;
  // The tab the user activated lately in the browser's focused window, if any.
  std::optional<std::string> activatedLately(Browser browser) const;

  // The entries in insertion order, with a count of the changes made to them: whatever may change
  // an entry reaches it through change(), which counts, so that the timer pass can tell nothing it
  // judges by changed since it last looked at every entry. Looks go through the const side.
  // Each entry also has a stamp, which moves whenever the entry may have changed (a change of one
  // entry moves its own; a change through the whole list, every one): a ranked list tells by it
  // which of its copies still hold.
  class Items {
   public:
    const std::vector<SwitchableItem>& all() const { return items_; }
    std::vector<SwitchableItem>& change() {
      ++changes_;
      wholeChangedAt_ = ++edits_;
      if (std::exchange(recencyWhole_, true) == false && onRecencyLost) onRecencyLost();
      return items_;
    }
    SwitchableItem& change(std::size_t index) {
      ++changes_;
      stampNow(index);
      recencyChanged(index);
      return items_[index];
    }
    // For a change that the timer pass does not judge by: a date that moves later.
    SwitchableItem& changeUncounted(std::size_t index) {
      stampNow(index);
      recencyChanged(index);
      return items_[index];
    }

    // What the ranking reads of every entry, a few bytes each beside the entry's few hundred: a
    // chord over tens of thousands of tabs reads these one after another, where reading the
    // entries themselves waited on memory for each. Brought up to date when asked, from the
    // entries changed since (all of them after a change through the whole list).
    struct Recency {
      double lastActivatedAt;
      std::uint8_t browser;  // browsers::kCount for none
      bool tab;
      bool seeded;
    };
    const std::vector<Recency>& recency();
    // Called when a change through the whole list leaves every entry's copy to be read again: the
    // owner reads them then, after the change, rather than in the next chord.
    std::function<void()> onRecencyLost;
    // The count of changes.
    std::uint64_t changes() const { return changes_; }
    // The count of every change, counted or not: nothing changed while it stays the same.
    std::uint64_t edits() const { return edits_; }
    // The entry's stamp.
    std::uint64_t stamp(std::size_t index) const {
      return stampsFrom_ == wholeChangedAt_ && index < stamps_.size() ? stamps_[index] : wholeChangedAt_;
    }
    std::vector<SwitchableItem>::const_iterator begin() const { return items_.begin(); }
    std::vector<SwitchableItem>::const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    const SwitchableItem& operator[](std::size_t index) const { return items_[index]; }

   private:
    void stampNow(std::size_t index) {
      // The stamps of a change through the whole list are filled in at the next change of one.
      if (stampsFrom_ != wholeChangedAt_ || stamps_.size() != items_.size()) {
        stamps_.assign(items_.size(), wholeChangedAt_);
        stampsFrom_ = wholeChangedAt_;
      }
      stamps_[index] = ++edits_;
    }
    void recencyChanged(std::size_t index) {
      if (recencyWhole_ || (!recencyChanged_.empty() && recencyChanged_.back() == index)) return;
      // Past an eighth of the entries, reading them all again costs about as much.
      if (recencyChanged_.size() >= items_.size() / 8 + 16) {
        recencyWhole_ = true;
        recencyChanged_.clear();
        if (onRecencyLost) onRecencyLost();
        return;
      }
      recencyChanged_.push_back(static_cast<std::uint32_t>(index));
    }

    std::vector<SwitchableItem> items_;
    std::uint64_t changes_ = 0;
    std::uint64_t edits_ = 0;           // every change, counted or not
    std::uint64_t wholeChangedAt_ = 0;  // the edit of the last change through the whole list
    std::vector<std::uint64_t> stamps_;
    std::uint64_t stampsFrom_ = 0;  // the change through the whole list the stamps start from
    std::vector<Recency> recency_;
    bool recencyWhole_ = true;                   // every entry's copy is to be read again
    std::vector<std::uint32_t> recencyChanged_;  // else the entries changed since
  };
  Items items_;
  // Where find() found an entry last, and the count of changes then: the front window's poll asks
  // for the same entry every second, and while nothing was added, removed or changed it still lies
  // there, the first with its id.
  struct Found {
    std::uint64_t changes;
    std::size_t index;
  };
  mutable std::optional<Found> lastFound_;
  // What the timer pass last saw when it found nothing to remove: the count of changes, the live
  // windows, and the oldest tab's date. A pass that would see the same finds nothing again.
  struct QuietPass {
    std::uint64_t changes;
    std::shared_ptr<const WindowList::Keys> live;
    double oldestTab;
  };
  std::optional<QuietPass> quietPass_;
  // Tab entries missing from consecutive enumerations of their browser's tabs, and how often.
  std::map<std::string, int> reconcileStrikes_;
  // Tab entries a scripted activation could not find: the next enumeration that misses them
  // removes them without waiting for more strikes.
  std::set<std::string> unresolvableIDs_;
  // When each browser's tabs were last verified (uptime), which keeps verifications apart.
  std::map<Browser, double> lastTabVerification_;
  // The entry of the tab each browser last reported active in its focused window: the one its
  // activation brings to the front.
  std::map<Browser, std::string> focusedTabID_;
  // When the machine went to sleep, until it wakes.
  std::optional<double> sleepBegan_;
  // Window entries missing from consecutive timer passes, and how often.
  std::map<std::string, int> deadWindowStrikes_;

  platform::MainLoop& loop_;
  platform::Workspace& workspace_;
  platform::ProcessTable& processes_;
  platform::NotificationCenter& notifications_;
  DebugLog& log_;
  Preferences& preferences_;
  WindowList& windowList_;
  AXWindowBridge& ax_;
  RunningApps& runningApps_;
  ThumbnailStore& thumbnails_;
  BrowserBridge& browserBridge_;
  AppleScriptBridge& appleScripts_;
  PermissionsService& permissions_;
  AppMonitor& appMonitor_;
  // A tab entry changed window (or session) since the caps were last applied: a window may hold
  // more tabs than its limit until they are applied again.
  bool tabMovedSinceCaps_ = false;
  platform::NotificationCenter::Observation preferencesObservation_;
  platform::NotificationCenter::Observation sleepObservation_;
  platform::NotificationCenter::Observation wakeObservation_;
  AliveToken alive_;
};

}  // namespace velvix
