/*
 * Maps each settings tab to its raw value, title and symbol name through one table, and turns a
 * raw value back into a tab.
 */
#include "UI/Settings/SettingsTab.hpp"

namespace velvix::settingsTabs {
namespace {

struct Row {
  SettingsTab tab;
  std::string_view raw, title, symbol;
};

// Rows are in the enum's declaration order, which row() relies on when it indexes by the enum's
// value.
constexpr std::array<Row, 4> kRows{{{SettingsTab::appearance, "appearance", "Appearance", "paintbrush"},
                                    {SettingsTab::controls, "controls", "Controls", "keyboard"},
                                    {SettingsTab::terminal, "terminal", "Terminal", "terminal"},
                                    {SettingsTab::general, "general", "General", "gearshape"}}};

const Row& row(SettingsTab tab) {
  return kRows[static_cast<std::size_t>(tab)];
}

}  // namespace

std::string_view rawValue(SettingsTab tab) {
  return row(tab).raw;
}
std::string_view title(SettingsTab tab) {
  return row(tab).title;
}
std::string_view symbol(SettingsTab tab) {
  return row(tab).symbol;
}

// An exact, case-sensitive match on the raw value; unknown or empty text gives nullopt.
std::optional<SettingsTab> fromRawValue(std::string_view text) {
  for (const Row& r : kRows)
    if (r.raw == text) return r.tab;
  return std::nullopt;
}

}  // namespace velvix::settingsTabs
