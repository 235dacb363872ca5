#include "Core/BadgeStore.hpp"

#include <algorithm>

#include "Core/AppMonitor.hpp"
#include "Core/Preferences.hpp"
#include "Core/SwitchableItem.hpp"
#include "Platform/BundleReader.hpp"
#include "Platform/FileURL.hpp"
#include "Platform/Utf8.hpp"
#include "Platform/Workspace.hpp"
#include "Support/UnicodeNumeric.hpp"

namespace velvix {

using platform::AXElement;
using platform::AXError;
using platform::AXValue;
namespace Attr = platform::AXAttribute;

BadgeStore::BadgeStore(platform::Accessibility& accessibility, const platform::BundleReader& bundles,
                       const platform::Workspace& workspace, const AppMonitor& appMonitor,
                       const Preferences& preferences, platform::MainLoop& loop)
    : accessibility_(accessibility),
      bundles_(bundles),
      workspace_(workspace),
      appMonitor_(appMonitor),
      preferences_(preferences),
      loop_(loop) {}

void BadgeStore::start() {
  if (timer_.isValid()) return;
  // The timer dies with the store, so its ticks never reach a store that is gone.
  timer_ = loop_.every(kRefreshInterval, [this] { refresh(); });
  refresh();
}

void BadgeStore::refresh() {
  if (appMonitor_.userIdleSeconds() >= kIdleLimit) return;
  if (!preferences_.showThumbnails.get()) return;
  if (!accessibility_.isProcessTrusted()) return;
  auto docks = workspace_.runningApplications(kDockBundleID);
  if (docks.empty()) return;

  const AXElement dock = accessibility_.applicationElement(docks.front().pid);
  accessibility_.setMessagingTimeout(dock, kDockMessagingTimeout);
  std::map<std::string, std::string> found;
  std::vector<Icon> icons;
  icons.reserve(icons_.size());
  std::ptrdiff_t shift = 0;
  for (AXElement section : children(dock))
    for (AXElement item : children(section)) {
      // Only an icon that stands for an application can add a badge: the others (most icons, where
      // a thousand windows are minimized) are not asked for one.
      const std::optional<std::string>* bundle = knownBundleID(item, icons.size(), shift);
      if (!bundle) continue;  // its address could not be read: asked again at the next refresh
      icons.push_back({item.id, bundle});
      if (!*bundle) continue;
      AXValue value;
      if (accessibility_.copyAttribute(item, Attr::kStatusLabel, value) != AXError::success) continue;
      const auto* label = std::get_if<std::string>(&value);
      if (!label || label->empty()) continue;
      // A later icon of the same application overwrites an earlier one.
      found[**bundle] = *label;
    }
  icons_ = std::move(icons);
  if (found == badges_) return;
  badges_ = std::move(found);
  changed_.notify();
}

std::vector<AXElement> BadgeStore::children(AXElement element) {
  AXValue value;
  if (accessibility_.copyAttribute(element, Attr::kChildren, value) != AXError::success) return {};
  if (auto* list = std::get_if<std::vector<AXElement>>(&value)) return std::move(*list);
  return {};
}

const std::optional<std::string>* BadgeStore::knownBundleID(AXElement item, std::size_t at,
                                                            std::ptrdiff_t& shift) {
  // The Dock mostly lists the icons of the last read in the same order, or with a few added or
  // taken out ahead of this one: the icon is looked for where that would put it first.
  for (std::ptrdiff_t guess : {std::ptrdiff_t{0}, shift}) {
    const auto place = static_cast<std::ptrdiff_t>(at) + guess;
    if (place >= 0 && place < static_cast<std::ptrdiff_t>(icons_.size()) && icons_[place].element == item.id)
      return icons_[place].bundleID;
  }
  auto known =
      std::find_if(icons_.begin(), icons_.end(), [&](const Icon& icon) { return icon.element == item.id; });
  if (known == icons_.end()) return bundleID(item);
  shift = (known - icons_.begin()) - static_cast<std::ptrdiff_t>(at);
  return known->bundleID;
}

const std::optional<std::string>* BadgeStore::bundleID(AXElement item) {
  static const std::optional<std::string> kNoBundle;
  AXValue value;
  switch (accessibility_.copyAttribute(item, Attr::kURL, value)) {
    case AXError::success:
      break;
    case AXError::noValue:
    case AXError::attributeUnsupported:
      return &kNoBundle;  // an icon without an address
    default:
      return nullptr;
  }
  const auto* url = std::get_if<platform::AXURLValue>(&value);
  if (!url) return &kNoBundle;
  auto path = platform::FileURL::path(url->absolute);
  if (!path) return &kNoBundle;
  if (auto known = bundleIDByPath_.find(*path); known != bundleIDByPath_.end()) return &known->second;
  auto bundle = bundles_.bundleIdentifier(*path);
  return &bundleIDByPath_.emplace(*path, std::move(bundle)).first->second;
}

std::optional<std::string> BadgeStore::badge(const SwitchableItem& item) const {
  if (item.kind == ItemKind::tab) return titleBadge(item.title);
  auto found = badges_.find(item.bundleID);
  if (found == badges_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> BadgeStore::titleBadge(std::string_view title) {
  if (title.empty()) return std::nullopt;
  char closing = 0;
  if (title.front() == '(') closing = ')';
  if (title.front() == '[') closing = ']';
  if (!closing) return std::nullopt;
  const auto end = title.find(closing, 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view inside = title.substr(1, end - 1);
  const std::u32string characters = utf8::decode(inside);
  if (characters.empty() || characters.size() > 3) return std::nullopt;
  if (!unicode::isNumeric(characters.front())) return std::nullopt;
  for (char32_t c : characters)
    if (c != U'+' && !unicode::isNumeric(c)) return std::nullopt;
  return std::string(inside);
}

}  // namespace velvix
