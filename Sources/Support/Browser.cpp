/*
 * Answers every per-case question about Browser from one constexpr table holding each case's raw
 * name, its BrowserInfo and its extension brand. A row is reached by using the case's value as an
 * index, so the compile-time checks hold the table to one row per case in declared order. Lookups
 * by raw name or bundle identifier scan the table from its start, and the family tests rest on the
 * order of the cases and on which rows carry a profile folder.
 */
#include "Support/Browser.hpp"

namespace velvix::browsers {
namespace {

// A row that gives no brand has none; rows with no profile folder say so with std::nullopt in
// their BrowserInfo.
struct Row {
  Browser browser;
  std::string_view raw;
  BrowserInfo info;
  std::optional<std::string_view> brand = std::nullopt;
};

// std::to_array takes its size from the rows, which lets that size be checked against kCount
// below.
constexpr auto kTable = std::to_array<Row>({
    {Browser::chrome, "chrome", {"com.google.Chrome", "Google Chrome", "Google/Chrome"}, "Google Chrome"},
    {Browser::safari, "safari", {"com.apple.Safari", "Safari", std::nullopt}},
    {Browser::terminal, "terminal", {"com.apple.Terminal", "Terminal", std::nullopt}},
    {Browser::brave, "brave", {"com.brave.Browser", "Brave Browser", "BraveSoftware/Brave-Browser"}, "Brave"},
    {Browser::edge, "edge", {"com.microsoft.edgemac", "Microsoft Edge", "Microsoft Edge"}, "Microsoft Edge"},
    {Browser::chromium, "chromium", {"org.chromium.Chromium", "Chromium", "Chromium"}, "Chromium"},
    {Browser::chromeBeta,
     "chromeBeta",
     {"com.google.Chrome.beta", "Google Chrome Beta", "Google/Chrome Beta"},
     "Google Chrome"},
    {Browser::chromeDev,
     "chromeDev",
     {"com.google.Chrome.dev", "Google Chrome Dev", "Google/Chrome Dev"},
     "Google Chrome"},
    {Browser::chromeCanary,
     "chromeCanary",
     {"com.google.Chrome.canary", "Google Chrome Canary", "Google/Chrome Canary"},
     "Google Chrome"},
    {Browser::braveBeta,
     "braveBeta",
     {"com.brave.Browser.beta", "Brave Browser Beta", "BraveSoftware/Brave-Browser-Beta"},
     "Brave"},
    {Browser::braveNightly,
     "braveNightly",
     {"com.brave.Browser.nightly", "Brave Browser Nightly", "BraveSoftware/Brave-Browser-Nightly"},
     "Brave"},
    {Browser::edgeBeta,
     "edgeBeta",
     {"com.microsoft.edgemac.Beta", "Microsoft Edge Beta", "Microsoft Edge Beta"},
     "Microsoft Edge"},
    {Browser::edgeDev,
     "edgeDev",
     {"com.microsoft.edgemac.Dev", "Microsoft Edge Dev", "Microsoft Edge Dev"},
     "Microsoft Edge"},
    {Browser::edgeCanary,
     "edgeCanary",
     {"com.microsoft.edgemac.Canary", "Microsoft Edge Canary", "Microsoft Edge Canary"},
     "Microsoft Edge"},
    {Browser::vivaldi, "vivaldi", {"com.vivaldi.Vivaldi", "Vivaldi", "Vivaldi"}, "Vivaldi"},
    {Browser::opera, "opera", {"com.operasoftware.Opera", "Opera", "com.operasoftware.Opera"}, "Opera"},
    {Browser::operaGX,
     "operaGX",
     {"com.operasoftware.OperaGX", "Opera GX", "com.operasoftware.OperaGX"},
     "Opera GX"},
    {Browser::arc, "arc", {"company.thebrowser.Browser", "Arc", "Arc/User Data"}},
    {Browser::vscode, "vscode", {"com.microsoft.VSCode", "Visual Studio Code", std::nullopt}},
    {Browser::vscodeInsiders,
     "vscodeInsiders",
     {"com.microsoft.VSCodeInsiders", "Visual Studio Code - Insiders", std::nullopt}},
    {Browser::vscodium, "vscodium", {"com.vscodium", "VSCodium", std::nullopt}},
    {Browser::cursor, "cursor", {"com.todesktop.230313mzl4w4u92", "Cursor", std::nullopt}},
    {Browser::windsurf, "windsurf", {"com.exafunction.windsurf", "Windsurf", std::nullopt}},
    {Browser::kiro, "kiro", {"dev.kiro.desktop", "Kiro", std::nullopt}},
    {Browser::trae, "trae", {"com.trae.app", "Trae", std::nullopt}},
    {Browser::traeCN, "traeCN", {"cn.trae.app", "Trae CN", std::nullopt}},
    {Browser::void_, "void", {"com.void", "Void", std::nullopt}},
    {Browser::positron, "positron", {"co.posit.positron", "Positron", std::nullopt}},
});
// A missing or extra row fails the build here.
static_assert(kTable.size() == kCount, "one row for each case");
// A case's row is found at the case's place: a row out of order would answer for its neighbour.
static_assert(
    [] {
      for (std::size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<std::size_t>(kTable[i].browser) != i) return false;
      return true;
    }(),
    "the rows in the order of the cases");

// No bounds check: each Browser value is below kCount, and the assertions above hold the table to
// that many rows in case order.
constexpr const Row& row(Browser browser) {
  return kTable[static_cast<std::size_t>(browser)];
}

}  // namespace

const std::array<Browser, kCount>& all() {
  // Built once on the first call from the table's order, so it lists the cases as they are
  // declared.
  static const std::array<Browser, kCount> cases = [] {
    std::array<Browser, kCount> result{};
    for (std::size_t i = 0; i < kCount; ++i) result[i] = kTable[i].browser;
    return result;
  }();
  return cases;
}

std::string_view rawValue(Browser browser) {
  return row(browser).raw;
}

std::optional<Browser> fromRawValue(std::string_view text) {
  // Linear scan; a text that matches no case, including one cased differently, gives nothing.
  for (const Row& r : kTable)
    if (r.raw == text) return r.browser;
  return std::nullopt;
}

std::optional<Browser> fromBundleID(std::string_view bundleID) {
  // The first matching row wins, so declared order decides between rows that share an identifier.
  for (const Row& r : kTable)
    if (r.info.bundleID == bundleID) return r.browser;
  return std::nullopt;
}

const BrowserInfo& info(Browser browser) {
  return row(browser).info;
}

std::optional<std::string_view> extensionBrand(Browser browser) {
  return row(browser).brand;
}

bool isEditor(Browser browser) {
  // Rests on every editor case being declared from vscode on; a case declared after positron would
  // read as an editor.
  return static_cast<int>(browser) >= static_cast<int>(Browser::vscode);
}

bool isChromiumFamily(Browser browser) {
  // In this table the excluded cases have no profile folder either, so the folder decides; arc,
  // with a folder and no brand, counts as Chromium family.
  return browser != Browser::safari && browser != Browser::terminal && !isEditor(browser) &&
         dataDir(browser).has_value();
}

}  // namespace velvix::browsers

namespace velvix::browsers {
namespace {
// The table is indexed by the case's value: keep its rows in declared order.
constexpr bool tableInDeclaredOrder() {
  // Each row's case value must equal its index, checked when compiling.
  for (std::size_t i = 0; i < kCount; ++i)
    if (static_cast<std::size_t>(kTable[i].browser) != i) return false;
  return true;
}
static_assert(tableInDeclaredOrder());
}  // namespace
}  // namespace velvix::browsers
