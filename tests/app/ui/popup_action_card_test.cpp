/*
 * Opens the card at a screen point, drives it with simulated clicks and checks placement, emitted
 * index, lifetime and style sheet. The cards that are shown live on the heap and delete themselves
 * on close, so those tests hold them in a QPointer and call flushDeletes before expecting it to be
 * null. Signal spies are attached before the card is shown, and what they recorded stays readable
 * after the card is gone.
 */
#include "app/ui/widgets/popup_action_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/ui/theme/brand_theme_palette.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::app::ui::PopupActionCard;

namespace {

// The order matters: a label's position here is the index its button must emit, so "Remove" stands
// for 2.
const QList<QString> kLabels = {QStringLiteral("Open Export"), QStringLiteral("Show in Folder"),
                                QStringLiteral("Remove")};

// WA_DeleteOnClose ends in a deferred delete, which processEvents() alone does not carry out when
// no event loop is running. Sending those events explicitly is what lets the QPointer become null
// within the test.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The search is recursive, because the buttons sit in an inner panel and not directly under the
// card. The tests rely on the result being in label order.
QList<QPushButton*> buttons(PopupActionCard* card) {
    return card->findChildren<QPushButton*>(QStringLiteral("PopupActionButton"));
}

TEST(PopupActionCard, PopsUpBelowRightOfThePointWithOneButtonPerLabel) {
    QPointer<PopupActionCard> card = new PopupActionCard(true, kLabels, nullptr);
    card->popupAt(QPoint(100, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.data()));
    // The card opens 2 pixels right of and 4 pixels below the given point: (100 + 2, 200 + 4).
    EXPECT_EQ(card->pos(), QPoint(102, 204));
    EXPECT_EQ(card->objectName(), QStringLiteral("PopupActionCard"));
    EXPECT_TRUE(card->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(card->testAttribute(Qt::WA_DeleteOnClose));
    const QList<QPushButton*> all = buttons(card);
    ASSERT_EQ(all.size(), 3);
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->text(), kLabels[i]);
        EXPECT_EQ(all[i]->parentWidget()->objectName(), QStringLiteral("PopupActionPanel"));
        EXPECT_EQ(all[i]->height(), 24);
        EXPECT_GE(all[i]->width(), 136);
        EXPECT_EQ(all[i]->focusPolicy(), Qt::NoFocus);
    }
    // The y values are relative to the parent, so this compares positions inside the panel and
    // shows that the labels run from top to bottom.
    EXPECT_LT(all[0]->y(), all[1]->y());
    card->close();
    flushDeletes();
    EXPECT_TRUE(card.isNull());
}

TEST(PopupActionCard, ALabelEmitsItsIndexAndTheCardIsGone) {
    QPointer<PopupActionCard> card = new PopupActionCard(false, kLabels, nullptr);
    QSignalSpy triggered(card.data(), &PopupActionCard::actionTriggered);
    card->popupAt(QPoint(300, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.data()));
    QTest::mouseClick(buttons(card).at(2), Qt::LeftButton);
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.at(0).at(0).toInt(), 2);
    flushDeletes();
    EXPECT_TRUE(card.isNull());
}

TEST(PopupActionCard, AClickOutsideClosesItWithoutAnAction) {
    QPointer<PopupActionCard> card = new PopupActionCard(true, kLabels, nullptr);
    QSignalSpy triggered(card.data(), &PopupActionCard::actionTriggered);
    card->popupAt(QPoint(300, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.data()));
    // The point is relative to the card, so (-20, -20) lies above and to the left of it. The click
    // is still sent to the card itself, since an open popup receives the mouse presses made
    // outside it.
    QTest::mouseClick(card.data(), Qt::LeftButton, {}, QPoint(-20, -20));
    flushDeletes();
    EXPECT_TRUE(card.isNull());
    EXPECT_EQ(triggered.count(), 0);
}

TEST(PopupActionCard, ThemeColoursThePanel) {
    quorvex::test::CleanTheme clean;
    // This card can live on the stack because it is never shown or closed, so its delete-on-close
    // attribute does not come into play. It is built dark, and the second pass shows that a later
    // applyTheme call switches it to the light colours.
    PopupActionCard card(true, kLabels, nullptr);
    for (const bool dark : {true, false}) {
        card.applyTheme(dark);
        const theme::BrandThemePalette p = theme::activeBrandThemePalette(dark);
        EXPECT_TRUE(card.styleSheet().contains(
            QStringLiteral("QFrame#PopupActionPanel { background-color: %1; color: %2; border: "
                           "1px solid %3;")
                .arg(theme::qssColor(p.SURFACE), theme::qssColor(p.TEXT),
                     theme::qssColor(p.BORDER))));
        EXPECT_TRUE(card.styleSheet().contains(QStringLiteral("font-size: 10px;")));
    }
}

}  // namespace
