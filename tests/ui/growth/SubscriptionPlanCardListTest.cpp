/*
 * Checks how SubscriptionPlanCardList, a list model fed with whole lists of plan maps, tells a
 * view about a new list. setCards compares the new plans with the rows it holds. If the codes
 * match in number and order, it announces only the values that differ, otherwise it resets the
 * model. The helpers build the maps and read values back by role name, and signal spies record
 * what was announced.
 */
#include "ui/growth/SubscriptionPlanCardList.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSignalSpy>
#include <QStringList>

namespace corvane {
namespace {

// Pressed state and price are the parts a test varies without changing which plan the card is; the
// name is just the code in capitals.
QVariantMap card(const char* code, bool pressed = false, const char* price = "$9.99") {
  return {{QStringLiteral("code"), QString::fromLatin1(code)},
          {QStringLiteral("name"), QString::fromLatin1(code).toUpper()},
          {QStringLiteral("priceText"), QString::fromLatin1(price)},
          {QStringLiteral("accentColor"), QColor(Qt::green)},
          {QStringLiteral("isPressed"), pressed},
          {QStringLiteral("isFree"), false}};
}

QVariantList cards(std::initializer_list<QVariantMap> maps) {
  QVariantList list;
  for (const QVariantMap& map : maps) list.append(map);
  return list;
}

// Looks a role up by its name, the reverse of how roleNames is keyed. An unknown name gives -1,
// which is not a role the model lists.
int role(const SubscriptionPlanCardList& list, const char* name) {
  return list.roleNames().key(name, -1);
}

QVariant value(const SubscriptionPlanCardList& list, int row, const char* name) {
  return list.data(list.index(row), role(list, name));
}

// The same plans in the same order keep their rows: only the changed values of the changed rows
// are announced, so the view keeps its delegates.
TEST(SubscriptionPlanCardListTest, SamePlansAnnounceOnlyTheChangedValues) {
  SubscriptionPlanCardList list;
  list.setCards(cards({card("free"), card("week"), card("month")}));
  QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

  // Row 0 is the same as before and must stay silent. Row 1 differs only in isPressed and row 2
  // only in priceText, so two signals are expected, each naming a single role.
  list.setCards(cards({card("free"), card("week", true), card("month", false, "$8.99")}));
  EXPECT_EQ(reset.count(), 0);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{role(list, "isPressed")});
  EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
  EXPECT_EQ(changed[1][2].value<QList<int>>(), QList<int>{role(list, "priceText")});
  EXPECT_TRUE(value(list, 1, "isPressed").toBool());
  EXPECT_EQ(value(list, 2, "priceText").toString(), QStringLiteral("$8.99"));

  // Nothing changed: nothing is announced.
  list.setCards(cards({card("free"), card("week", true), card("month", false, "$8.99")}));
  // Still the two signals from before, since the spy keeps counting across calls.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(reset.count(), 0);
}

// Other plans, another order or another number of plans replace the rows.
TEST(SubscriptionPlanCardListTest, OtherPlansReplaceTheRows) {
  const struct {
    const char* name;
    QVariantList next;
    // True where the number of rows differs from the two that are set first: three or none. A swap
    // or a different plan keeps it at two, so countChanged must stay silent even though the model
    // resets.
    bool countChanges;
  } rows[] = {
      {"another plan", cards({card("free"), card("year")}), false},
      {"another order", cards({card("week"), card("free")}), false},
      {"one more", cards({card("free"), card("week"), card("year")}), true},
      {"none", QVariantList(), true},
  };
  for (const auto& row : rows) {
    SubscriptionPlanCardList list;
    list.setCards(cards({card("free"), card("week")}));
    // The spies are attached after the first setCards, so filling the list is not counted.
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy count(&list, &SubscriptionPlanCardList::countChanged);
    list.setCards(row.next);
    EXPECT_EQ(reset.count(), 1) << row.name;
    EXPECT_EQ(count.count(), row.countChanges ? 1 : 0) << row.name;
    // Has to hold before the loop, which uses the model's row count to index the expected list.
    ASSERT_EQ(list.rowCount(), row.next.size()) << row.name;
    for (int i = 0; i < list.rowCount(); ++i) {
      EXPECT_EQ(value(list, i, "code"), row.next[i].toMap().value(QStringLiteral("code")))
          << row.name;
    }
  }
}

}  // namespace
}  // namespace corvane
