#include <gtest/gtest.h>

#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <chrono>

#include "l10n/AppLanguage.h"
#include "l10n/Localization.h"
#include "ui/SettingsScreenFixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;

const QString kTickets = QStringLiteral("/v1/support/tickets");

QRectF sceneRect(const QQuickItem& item) {
  return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

QString describe(const QRectF& rect) {
  return QStringLiteral("(%1, %2, %3 x %4)")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

// The customer-support sheet over the support screen, as Settings pushes it.
class CustomerSupportViewTest : public test::SettingsScreenFixture {
 protected:
  ~CustomerSupportViewTest() override { resetCurrentAppLanguageForTesting(); }

  void presentFilledSheet() {
    ASSERT_TRUE(clickRow(QStringLiteral("chatWithSupportRow")));
    ASSERT_TRUE(
        screen.waitUntil([&] { return screen.isShown(QStringLiteral("customerSupportPage")); }));
    ASSERT_TRUE(
        screen.typeText(QStringLiteral("ticketEmailField"), QStringLiteral("ann@outlook.com")));
    ASSERT_TRUE(screen.typeText(QStringLiteral("ticketIssueEditor"),
                                QStringLiteral("Which plan lets me use three devices at once?")));
  }

  // Where the named line lies against the part of the sheet's form the window shows; empty when
  // it lies wholly within it.
  QString outsideView(const QString& line) const {
    QQuickItem* item = screen.find(line);
    QQuickItem* scroll = screen.find(QStringLiteral("customerSupportScroll"));
    if (!item || !item->isVisible() || !scroll) return QStringLiteral("not shown");
    const QRectF window(QPointF(0, 0), screen.root()->window()->size());
    const QRectF viewport = sceneRect(*scroll) & window;
    const QRectF lineRect = sceneRect(*item);
    if (viewport.contains(lineRect)) return {};
    return QStringLiteral("line %1 outside the visible form %2")
        .arg(describe(lineRect), describe(viewport));
  }
};

// The line answering a submit lies under the submit button, which the editor's height keeps at
// the foot of the sheet: whatever its length in the language shown, the user sees it without
// scrolling.
TEST_F(CustomerSupportViewTest, TheAnswerToASubmitIsInViewInEveryLanguage) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    const char* line;
  };
  const Case cases[] = {
      {"accepted", ScriptedReply::json(200, QJsonObject{{"ok", true}}), "ticketAccepted"},
      {"refused", ScriptedReply::json(429, QJsonObject{{"ok", false}, {"error", "rate_limited"}}),
       "ticketError"},
      // The no-connection text is translated, and wraps to more lines than a server's code.
      {"dropped", ScriptedReply::dropped(), "ticketError"},
  };
  load();
  ASSERT_TRUE(clickRow(QStringLiteral("supportRow")));
  for (const Case& row : cases) {
    for (const AppLanguage language : kAllAppLanguages) {
      SCOPED_TRACE(std::string(row.name) + " in " + appLanguageCode(language).toStdString());
      settings.setLanguage(language);
      // Lays the support screen out in the new language before its rows are reached: a grab
      // polishes every item.
      screen.grab();
      backend.setReply(kTickets, row.reply);
      presentFilledSheet();
      ASSERT_TRUE(clickRow(QStringLiteral("ticketSubmitButton")));
      const QString line = QString::fromLatin1(row.line);
      ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown(line); }));
      EXPECT_FALSE(screen.text(line).isEmpty());

      // Each look follows a grab, which lays the items out first: a line just shown has not
      // been placed yet and still lies at the form's top.
      QString outside;
      EXPECT_TRUE(screen.waitUntil(
          [&] {
            screen.grab();
            outside = outsideView(line);
            return outside.isEmpty();
          },
          2s))
          << outside.toStdString();

      ASSERT_TRUE(screen.click(QStringLiteral("customerSupportDone")));
      ASSERT_TRUE(
          screen.waitUntil([&] { return !screen.isShown(QStringLiteral("customerSupportPage")); }));
    }
  }
}

}  // namespace
}  // namespace corvane
