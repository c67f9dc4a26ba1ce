#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "app/ui/theme/combo_popup_installer.h"
#include "app/ui/widgets/combo_popup_view_style.h"

using namespace quorvex::app::ui;

namespace {

TEST(ComboPopup, InstalledFilterGivesPopupsTheUnifiedLook) {
    installComboPopupStyle();
    installComboPopupStyle();
    EXPECT_EQ(qApp->findChildren<ComboPopupInstaller*>().size(), 1);

    QWidget window;
    window.setGeometry(100, 100, 400, 200);
    auto* combo = new QComboBox(&window);
    for (int i = 0; i < 14; ++i) combo->addItem(QStringLiteral("Item %1").arg(i));
    combo->setGeometry(20, 20, 200, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWidget* popup = combo->view()->window();
    EXPECT_EQ(combo->view()->objectName(), QStringLiteral("comboPopupView"));
    EXPECT_EQ(combo->view()->viewport()->objectName(), QStringLiteral("comboPopupViewport"));
    EXPECT_TRUE(popup->property("unifiedComboPopup").toBool());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(combo->view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    QTest::qWait(50);
    // Ten rows at most, below the combo box, at least as wide as it.
    const QPoint comboBottom = combo->mapToGlobal(QPoint(0, combo->height()));
    EXPECT_GE(popup->y(), comboBottom.y());
    EXPECT_GE(popup->width(), combo->width());
    EXPECT_LE(popup->height(), 10 * 28 + 2 * combo->view()->frameWidth() + 8);
    EXPECT_EQ(combo->view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    combo->hidePopup();
}

TEST(ComboPopup, NullComboIsIgnored) {
    applyComboPopupViewStyle(nullptr, true);
    configureComboPopupGeometry(nullptr);
    SUCCEED();
}

}  // namespace
