#include <gtest/gtest.h>
#include <QFont>
#include <QFontMetricsF>

#include "Platform/Qt/ElidedText.hpp"
#include "TestSupport/QtTestApplication.hpp"

namespace velvix {
namespace {

TEST(ElidedText, AnswersAsQtDoesInNoWidthAndInSome) {
  test::ensureQtApplication();
  QFont font;
  font.setPixelSize(15);
  const QFontMetricsF metrics(font);
  const QString texts[] = {QStringLiteral("Document 077-2"),
                           QStringLiteral("A"),  // one character: Qt keeps it whole
                           QString(),
                           QStringLiteral(" x"),
                           QString::fromUtf8("\u0301\u0301"),  // marks alone
                           QString::fromUtf8("\u200b\u200b"),  // zero-width spaces
                           QString::fromUtf8("\U0001F600x"),   // a pair of surrogates, then a letter
                           QString::fromUtf8("A\u009cBC")};    // a first variant of one character
  for (const QString& text : texts)
    for (double width : {-3.0, 0.0, 4.0, 60.0, 400.0})
      EXPECT_EQ(qt::elidedRight(metrics, text, width), metrics.elidedText(text, Qt::ElideRight, width))
          << text.toStdString() << " in " << width;
  EXPECT_TRUE(qt::elidedRight(metrics, texts[0], 0).isEmpty());
  EXPECT_EQ(qt::elidedRight(metrics, texts[1], 0), QStringLiteral("A"));
}

}  // namespace
}  // namespace velvix
