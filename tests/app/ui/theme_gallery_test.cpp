// Common widgets under the composed style sheet, in both appearances; the captures land in the
// build folder next to the window screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::test::CleanTheme;

namespace {

// The parameter is the appearance: false for light, true for dark.
class ThemeGallery : public ::testing::TestWithParam<bool> {};

TEST_P(ThemeGallery, PrimaryButtonAndSwitchCarryTheAccent) {
    const bool dark = GetParam();
    CleanTheme clean;
    // Palette and style sheet belong to the application and outlive the test. CleanTheme resets
    // neither, so the palette is kept here for the end.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(theme::applicationPalette(original, dark));
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, QString()));

    QWidget page;
    page.setObjectName(QStringLiteral("themedEmptyWindow"));
    page.setAttribute(Qt::WA_StyledBackground);
    // The widgets are created without a parent; adding them to the grid makes them children of
    // page, which deletes them when it goes out of scope.
    auto* grid = new QGridLayout(&page);
    auto* primary = new QPushButton(QStringLiteral("Export"));
    // Set before the page is first shown, so the property is there when the style sheet is
    // evaluated for the button. A later change would need a repolish to take effect in property
    // selectors.
    primary->setProperty("primaryAction", true);
    grid->addWidget(primary, 0, 0);
    grid->addWidget(new QPushButton(QStringLiteral("Cancel")), 0, 1);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    grid->addWidget(disabled, 0, 2);
    auto* name = new QLineEdit(QStringLiteral("A001_C002"));
    grid->addWidget(name, 1, 0);
    auto* bad = new QLineEdit(QStringLiteral("bad/name"));
    bad->setProperty("filenameError", true);
    grid->addWidget(bad, 1, 1);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("ProRes 422 HQ"), QStringLiteral("H.264")});
    grid->addWidget(combo, 1, 2);
    auto* on = new QCheckBox(QStringLiteral("Servo"));
    on->setChecked(true);
    grid->addWidget(on, 2, 0);
    grid->addWidget(new QCheckBox(QStringLiteral("Bad pixels")), 2, 1);
    auto* spin = new QSpinBox;
    spin->setRange(100, 25600);
    spin->setValue(800);
    grid->addWidget(spin, 2, 2);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    grid->addWidget(slider, 3, 0);
    auto* progress = new QProgressBar;
    progress->setValue(60);
    progress->setTextVisible(false);
    grid->addWidget(progress, 3, 1);
    auto* error = new QLabel(QStringLiteral("Not enough space"));
    error->setProperty("isError", true);
    grid->addWidget(error, 3, 2);
    auto* tabs = new quorvex::app::ui::ExpandingTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("Import"));
    tabs->addTab(new QWidget, QStringLiteral("Queue"));
    tabs->setFixedHeight(60);
    grid->addWidget(tabs, 4, 0, 1, 3);
    page.resize(620, 260);
    page.show();
    // Geometry and pixels are read below, so the window must be exposed and its pending layout and
    // paint events handled first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();

    // At a device pixel ratio of 1 an image pixel is a page coordinate, which lets the geometry of
    // the page's direct children index the image.
    const QImage shot = page.grab().toImage();
    const QString dir = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    QDir().mkpath(dir);
    shot.save(QDir(dir).filePath(QStringLiteral("theme_gallery_%1.png").arg(dark ? "dark" : "light")));

    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
    // Sampled below the centre and, in the check, 4 pixels in from the left edge, away from the
    // centred label and the border. A button 32 high with its top at 0 has its centre at 15 and is
    // sampled at 15 + 8 = 23.
    const QPoint buttonCentre = primary->geometry().center() + QPoint(0, primary->height() / 4);
    EXPECT_EQ(QColor(shot.pixel(primary->geometry().left() + 4, buttonCentre.y())),
              palette.PRIMARY);
    // The switch track on the left of the checked box.
    const QRect box = on->geometry();
    EXPECT_EQ(QColor(shot.pixel(box.left() + 4, box.center().y())), palette.PRIMARY);

    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);
}

// The last argument names the runs, so the one for false ends in /light.
INSTANTIATE_TEST_SUITE_P(Appearances, ThemeGallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
