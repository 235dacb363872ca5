#pragma once
// The applications whose tabs the system can track: Chromium-family browsers, Safari and Terminal,
// then the editors of the VS Code family (from `vscode` on). The raw value of a case is its name,
// which is also the browser key in extension messages, item ids and log lines. Adding one is a case
// here and a row in the table in Browser.cpp; a Chromium-family browser that announces a brand of
// its own also needs that brand in the carried extension's list, which a test holds to the table.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velvix {

enum class Browser {
  chrome,
  safari,
  terminal,
  brave,
  edge,
  chromium,
  chromeBeta,
  chromeDev,
  chromeCanary,
  braveBeta,
  braveNightly,
  edgeBeta,
  edgeDev,
  edgeCanary,
  vivaldi,
  opera,
  operaGX,
  arc,
  vscode,
  vscodeInsiders,
  vscodium,
  cursor,
  windsurf,
  kiro,
  trae,
  traeCN,
  void_,
  positron,
};

struct BrowserInfo {
  std::string_view bundleID;
  std::string_view appleScriptName;
  std::optional<std::string_view> dataDir;  // profile folder under "Library/Application Support"
};

namespace browsers {

// The last case is `positron`: a case added after it moves this line too.
inline constexpr std::size_t kCount = static_cast<std::size_t>(Browser::positron) + 1;
// Every case in declared order.
const std::array<Browser, kCount>& all();

std::string_view rawValue(Browser browser);
// Exact, case-sensitive match of the case names.
std::optional<Browser> fromRawValue(std::string_view text);
// The first case, in declared order, whose bundle identifier equals the text exactly.
std::optional<Browser> fromBundleID(std::string_view bundleID);

const BrowserInfo& info(Browser browser);
// The brand a Chromium-family browser announces to its extensions, by which the carried extension
// tells which browser it runs in; a product's channels announce the product's. None for a browser
// that announces only another's brand, and for the rest.
std::optional<std::string_view> extensionBrand(Browser browser);
inline std::string_view bundleID(Browser b) {
  return info(b).bundleID;
}
inline std::string_view appleScriptName(Browser b) {
  return info(b).appleScriptName;
}
inline std::optional<std::string_view> dataDir(Browser b) {
  return info(b).dataDir;
}

// The VS Code family, `vscode` and the cases after it.
bool isEditor(Browser browser);
// A browser of the Chromium family: not Safari, Terminal or an editor, and with a profile folder.
bool isChromiumFamily(Browser browser);

}  // namespace browsers
}  // namespace velvix
