/*
 * Checks the font and palette that style the application, and the helpers that hide differences
 * between Qt versions. The font test installs into the running application and compares the result
 * in several places, while the palette test only builds palettes from the current one and installs
 * none.
 */
#include "app/ui/theme/application_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QResizeEvent>

#include "app/ui/qt_compat.h"

namespace theme = quorvex::app::ui::theme;
namespace compat = quorvex::app::ui::compat;

namespace {

// The returned family, the stored property and the active application font must all agree, since
// code may read any of them.
TEST(ApplicationTheme, FontFallsBackToTheBundledFreeFont) {
    const QString family = theme::installApplicationFont(*qApp);
    EXPECT_FALSE(family.isEmpty());
    EXPECT_EQ(qApp->property("appFontFamily").toString(), family);
    EXPECT_EQ(QApplication::font().family(), family);
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
    // Without the brand font the bundled DejaVu Sans stands in.
    if (QFile::exists(QStringLiteral(":/QUORVEX/font/DejaVuSans.ttf")) &&
        !QFile::exists(QStringLiteral(":/QUORVEX/font/Orvo-Sans-Display-400.ttf"))) {
        // The exact name is checked only when the bundled file is present and the brand font is
        // not; otherwise the general checks above are all that apply.
        EXPECT_EQ(family, QStringLiteral("DejaVu Sans"));
    }
}

TEST(ApplicationTheme, PaletteSetsWindowTextAndButtonRolesOnly) {
    const QPalette base = QApplication::palette();
    const struct {
        bool dark;
        QColor background;
        QColor text;
    } cases[] = {{true, QColor(0x1e, 0x1e, 0x1e), Qt::white}, {false, Qt::white, Qt::black}};
    for (const auto& c : cases) {
        const QPalette palette = theme::applicationPalette(base, c.dark);
        for (auto role :
             {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
            EXPECT_EQ(palette.color(role), c.background) << role;
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            EXPECT_EQ(palette.color(role), c.text) << role;
        // Highlight stands for the roles that must pass through from the base palette unchanged.
        EXPECT_EQ(palette.color(QPalette::Highlight), base.color(QPalette::Highlight));
        EXPECT_EQ(compat::paletteIsDark(palette), c.dark);
    }
}

TEST(QtCompat, IconEngineSizesAndPixelRatioEvents) {
    // At ratio 1.0 both Qt branches agree. At 2.0 a 72x40 request is halved to 36x20 before Qt
    // 6.8, and is taken as already logical from 6.8 on.
    EXPECT_EQ(compat::iconEngineLogicalSize(QSize(36, 20), 1.0), QSize(36, 20));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    EXPECT_EQ(compat::iconEngineLogicalSize(QSize(72, 40), 2.0), QSize(36, 20));
#else
    EXPECT_EQ(compat::iconEngineLogicalSize(QSize(72, 40), 2.0), QSize(72, 40));
#endif
    // A null event is a valid argument and simply means no change.
    EXPECT_FALSE(compat::isDevicePixelRatioChange(nullptr));
    QResizeEvent resize(QSize(1, 1), QSize(2, 2));
    EXPECT_FALSE(compat::isDevicePixelRatioChange(&resize));
    QEvent screenChange(QEvent::ScreenChangeInternal);
    EXPECT_TRUE(compat::isDevicePixelRatioChange(&screenChange));
    // Before Qt 6.9 the hint must contribute no window flag, so it can be combined with other
    // flags on every version.
    EXPECT_EQ(Qt::WindowFlags(compat::kExpandedClientAreaHint) & ~Qt::WindowFlags(Qt::Widget),
              QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
                  ? Qt::WindowFlags(compat::kExpandedClientAreaHint)
                  : Qt::WindowFlags());
}

}  // namespace
