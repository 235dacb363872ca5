/*
 * Supplies the intro and the numbered manual steps as marked text, turns their double-asterisk
 * runs into escaped rich text, and lays them out as a widget: the intro label on top, then a
 * two-column grid of right-aligned monospace numbers beside wrapping step labels. The texts are
 * static, so the constructor reads them once and the widget never changes after that. Hosts that
 * want the plain strings can call intro() and steps() directly.
 */
#include "UI/Onboarding/ChromeLoadSteps.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velvix {

std::string ChromeLoadSteps::intro() {
  return "**Set Up Chrome Extension** does all of this for you \u2014 leave the keyboard and mouse alone "
         "while it runs (Esc stops it). If it can\u2019t finish, the browser is left open with the "
         "folder path already copied, so you can pick up from step 2:";
}

std::vector<std::string> ChromeLoadSteps::steps() {
  return {"Copy the extension out of the app and put its folder path on the clipboard.",
          "In Chrome (or Brave / Edge), open **chrome://extensions**.",
          "Turn on **Developer mode** \u2014 the switch in the top-right corner.", "Click **Load unpacked**.",
          "In the file dialog, press **\u2318\u21e7G**, paste the path with **\u2318V**, press Return, then "
          "click **Open**."};
}

// One pass, left to right: each "**" toggles bold and is dropped, and the three HTML-special
// characters are escaped so step text is never read as markup. Example: "a **<x>** c" becomes "a
// <b>&lt;x&gt;</b> c".
std::string ChromeLoadSteps::richText(const std::string& marked) {
  std::string html;
  bool bold = false;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked.compare(i, 2, "**") == 0) {
      html += bold ? "</b>" : "<b>";
      bold = !bold;
      // Together with the loop's own increment this steps past both asterisks, so "***" reads as a
      // marker followed by one literal asterisk.
      ++i;
      continue;
    }
    switch (marked[i]) {
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '&':
        html += "&amp;";
        break;
      default:
        html += marked[i];
    }
  }
  // Closes a run left open by an odd number of markers, so the returned rich text is always
  // balanced.
  if (bold) html += "</b>";
  return html;
}

ChromeLoadSteps::ChromeLoadSteps(QWidget* parent) : QWidget(parent) {
  setObjectName(kObjectName);
  // The widget's own style sheet goes before any a host sets for its labels.
  setStyleSheet(QString("QLabel { color: %1; }").arg(kTextColour));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(6);
  column->setContentsMargins(0, 0, 0, 0);
  // Every label goes through richText, numbers included; a string such as "3." passes through
  // unchanged.
  auto label = [this](const std::string& text) {
    auto* l = new QLabel(QString::fromStdString(richText(text)), this);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    return l;
  };
  auto* introLabel = label(intro());
  introLabel->setContentsMargins(0, 0, 0, 2);
  column->addWidget(introLabel);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  const auto all = steps();
  // Row i holds the number i + 1 in column 0 and the step in column 1; only column 1 stretches, so
  // the number column stays as narrow as its widest number.
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    auto* number = label(std::to_string(i + 1) + ".");
    QFont digits = number->font();
    // A monospace font gives every digit the same width, so the numbers line up down the column.
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily("monospace");
    number->setFont(digits);
    // The numbers line up with the first line of steps that wrap.
    grid->addWidget(number, i, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(label(all[static_cast<std::size_t>(i)]), i, 1, Qt::AlignTop);
  }
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  column->addStretch(1);  // the steps stay together at the top of whatever height they get
}

}  // namespace velvix
