/*
 * Checks the recolouring of SVG icons at three levels: the SVG bytes made for a palette, the
 * in-memory resources that style sheets name, and the QIcon objects given to widgets. The file
 * name, together with the disabled and active flags, decides which palette roles replace the
 * paints, and the two upper levels are compared against that result or against drawn pixels. Tests
 * that depend on the current accent or appearance hold a CleanTheme, while those that pass a
 * palette directly do not need one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/theme/theme_icon_recolor.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::test::CleanTheme;
using quorvex::test::ScopedEnv;
using quorvex::test::TempDir;

namespace {

// Three paints: a track, a knob and a stroke; plus paints the recolouring must leave alone.
constexpr const char* kThreePaintSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"36\" height=\"20\" viewBox=\"0 0 36 20\">"
    "<rect width=\"36\" height=\"20\" fill=\"#123456\"/>"
    "<circle cx=\"26\" cy=\"10\" r=\"7\" fill=\"white\"/>"
    "<path d=\"M0 0 L1 1\" fill=\"none\" stroke=\"black\"/>"
    "<path d=\"M0 0\" fill=\"url(#g)\" stroke=\"#fff\"/></svg>";

// Lists the fill and stroke values in document order, including those that are no colours. For
// kThreePaintSvg that is #123456, white, none, black, url(#g) and #fff, the six entries that the
// table test indexes.
QStringList paintsOf(const QByteArray& svg) {
    static const QRegularExpression paint(QStringLiteral("(?:fill|stroke)=\"([^\"]*)\""));
    QStringList values;
    for (auto it = paint.globalMatch(QString::fromUtf8(svg)); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

QString hexOf(const QColor& color) { return color.name(); }

// One row of the table: a file name and flags as input, palette roles as the expected result.
struct RecolorCase {
    const char* name;
    bool dark;
    bool disabled;
    bool active;
    // Expected role for the first paint and for the rest; null: file unchanged.
    QColor theme::BrandThemePalette::*first;
    // Pointers to members rather than colours, so that a row names a role and the test reads it
    // from the palette of that row's appearance.
    QColor theme::BrandThemePalette::*rest;
};

// Makes a failing row readable, for example "action_add.svg light active".
void PrintTo(const RecolorCase& c, std::ostream* os) {
    *os << c.name << (c.dark ? " dark" : " light") << (c.disabled ? " disabled" : "")
        << (c.active ? " active" : "");
}

class IconRecolor : public ::testing::TestWithParam<RecolorCase> {};

TEST_P(IconRecolor, ChoosesRolesByFileName) {
    const RecolorCase& c = GetParam();
    TempDir dir;
    // The same SVG is written under each row's name, so a difference between rows can come from
    // the name, the appearance and the flags but not from the content.
    const QString path = QString::fromStdString(dir.writeFile(c.name, kThreePaintSvg).string());
    const theme::BrandThemePalette palette = theme::quorvexMarsPalette(c.dark);
    const QByteArray out = theme::iconSvg(path, palette, c.disabled, c.active);
    // A null role means the icon keeps its own colours: the bytes must come back exactly as
    // written, whatever the flags.
    if (c.first == nullptr) {
        EXPECT_EQ(out, QByteArray(kThreePaintSvg)) << c.name;
        return;
    }
    const QStringList paints = paintsOf(out);
    // An assertion rather than an expectation, since the indexing below would run past the end of
    // a shorter list.
    ASSERT_EQ(paints.size(), 6) << c.name;
    EXPECT_EQ(paints[0], hexOf(palette.*c.first)) << c.name;
    // The first colour has a role of its own and later ones share the second, so the white knob
    // and the black stroke end up alike. The "none" between them is kept, or an unfilled path
    // would become filled.
    EXPECT_EQ(paints[1], hexOf(palette.*c.rest)) << c.name;
    EXPECT_EQ(paints[2], QStringLiteral("none"));
    EXPECT_EQ(paints[3], hexOf(palette.*c.rest)) << c.name;
    // url() paints and three-digit colours stay.
    EXPECT_EQ(paints[4], QStringLiteral("url(#g)"));
    EXPECT_EQ(paints[5], QStringLiteral("#fff"));
}

using P = theme::BrandThemePalette;
// Rows with two different roles are a filled shape with a glyph on it, such as PRIMARY under
// ON_PRIMARY; rows that repeat a role are icons of one colour. The active flag does not reach
// every name: action_add.svg changes to ACTIVE_FOREGROUND, while edit.svg stays TEXT_SECONDARY.
// Test names carry the row index, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, IconRecolor,
    ::testing::Values(
        RecolorCase{"switch_on_brand.svg", true, false, false, &P::PRIMARY, &P::ON_PRIMARY},
        RecolorCase{"switch_on_brand.svg", true, true, false, &P::DISABLED_SURFACE,
                    &P::DISABLED_FOREGROUND},
        RecolorCase{"switch_off_light.svg", false, false, false, &P::BORDER, &P::SURFACE},
        RecolorCase{"rev_on_brand.svg", false, false, false, &P::PRIMARY, &P::ON_PRIMARY},
        RecolorCase{"rev.svg", true, false, false, &P::TEXT, &P::SURFACE},
        RecolorCase{"loop_clip.svg", false, false, false, &P::PRIMARY, &P::ON_PRIMARY},
        RecolorCase{"loop_off.svg", false, false, false, &P::TEXT, &P::SURFACE},
        RecolorCase{"is1_marker.svg", true, false, false, &P::TEXT, &P::SURFACE},
        RecolorCase{"action_add.svg", false, false, false, &P::TEXT_SECONDARY, &P::TEXT_SECONDARY},
        RecolorCase{"action_add.svg", false, false, true, &P::ACTIVE_FOREGROUND,
                    &P::ACTIVE_FOREGROUND},
        RecolorCase{"action_add_white.svg", false, false, false, &P::ON_PRIMARY, &P::ON_PRIMARY},
        RecolorCase{"edit_active.svg", true, false, false, &P::ACTIVE_FOREGROUND,
                    &P::ACTIVE_FOREGROUND},
        RecolorCase{"edit.svg", true, false, true, &P::TEXT_SECONDARY, &P::TEXT_SECONDARY},
        RecolorCase{"false_color_brand.svg", false, true, false, &P::DISABLED_FOREGROUND,
                    &P::DISABLED_FOREGROUND},
        RecolorCase{"spin_plus_accent.svg", false, false, false, &P::ACTIVE_FOREGROUND,
                    &P::ACTIVE_FOREGROUND},
        RecolorCase{"spin_up.svg", false, false, false, &P::TEXT_SECONDARY, &P::TEXT_SECONDARY},
        RecolorCase{"back_to_presets.svg", true, false, false, &P::TEXT, &P::TEXT},
        RecolorCase{"to2.svg", false, false, false, &P::TEXT, &P::TEXT},
        RecolorCase{"warning.svg", true, false, false, nullptr, nullptr},
        RecolorCase{"warning.svg", true, true, true, nullptr, nullptr},
        RecolorCase{"Play.svg", true, false, false, nullptr, nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Fixed hex values pin the palette as well as the choice of roles. The table test compares with
// the palette itself and would not notice a changed colour.
TEST(IconRecolor, SwitchOnBrandInMarsDarkUsesTheDocumentedColours) {
    const theme::BrandThemePalette palette = theme::quorvexMarsPalette(true);
    const QString path = QStringLiteral(":/QUORVEX/icon/switch_on_brand.svg");
    EXPECT_EQ(paintsOf(theme::iconSvg(path, palette, false, false)),
              QStringList({"#ff4800", "#ffffff"}));
    EXPECT_EQ(paintsOf(theme::iconSvg(path, palette, true, false)),
              QStringList({"#252526", "#777d85"}));
}

// A marker without a glyph is one badge: dimmed, it takes the disabled foreground, since the
// disabled surface colour would hide it on its button.
TEST(IconRecolor, ALoneBadgeTakesTheDisabledForegroundWhenDimmed) {
    for (const bool dark : {false, true}) {
        const theme::BrandThemePalette palette = theme::quorvexMarsPalette(dark);
        for (const char* path : {":/QUORVEX/icon/is1.svg", ":/QUORVEX/icon/is2.svg"}) {
            // Comparing whole lists also checks that the file holds exactly one paint.
            EXPECT_EQ(paintsOf(theme::iconSvg(QString::fromLatin1(path), palette, false, false)),
                      QStringList({hexOf(palette.TEXT)})) << path;
            EXPECT_EQ(paintsOf(theme::iconSvg(QString::fromLatin1(path), palette, true, false)),
                      QStringList({hexOf(palette.DISABLED_FOREGROUND)})) << path;
        }
    }
}

// The failure is passed upwards without an exception: empty bytes from iconSvg, and a null icon
// from themedIcon that a caller can test with isNull().
TEST(IconRecolor, UnreadableFileGivesNothing) {
    EXPECT_TRUE(theme::iconSvg(QStringLiteral("/nonexistent/action_add.svg"),
                               theme::quorvexMarsPalette(false), false, false)
                    .isEmpty());
    EXPECT_TRUE(theme::themedIcon(QStringLiteral("/nonexistent/action_add.svg"), false).isNull());
}

TEST(StylesheetIcon, EachDistinctContentIsOneInMemoryResourceNamedByItsHash) {
    const theme::BrandThemePalette palette = theme::quorvexMarsPalette(false);
    const QString resource = QStringLiteral(":/QUORVEX/icon/spin_plus_brand.svg");
    const QString path = theme::stylesheetIcon(resource, palette, false);
    // The name is the SHA-256 of the recoloured bytes, not of the source file, so the expected
    // path has to be worked out from iconSvg with the same palette and flags.
    const QByteArray expected = theme::iconSvg(resource, palette, false, false);
    // A resource, never a file on disk: nothing is left behind, however the program ends.
    EXPECT_EQ(path, QStringLiteral(":/quorvex-theme/") +
                        QString::fromLatin1(
                            QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()) +
                        ".svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll(), expected);
    // Same content, same hash: asking again gives the path already in use. The disabled variant
    // below has other colours and therefore another name.
    EXPECT_EQ(theme::stylesheetIcon(resource, palette, false), path);
    const QString disabled = theme::stylesheetIcon(resource, palette, true);
    EXPECT_NE(disabled, path);
    QFile disabledFile(disabled);
    ASSERT_TRUE(disabledFile.open(QIODevice::ReadOnly)) << disabled.toStdString();
    EXPECT_EQ(disabledFile.readAll(), theme::iconSvg(resource, palette, true, false));
    // The program's own icons are still found beside them.
    EXPECT_TRUE(QFile::exists(resource));
    // The prefix answers just for names that were added; an unknown one must not appear to exist.
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/quorvex-theme/no_such_icon.svg")));
}

// With no bytes to hash, the path passed in comes back unchanged, so the result is never an empty
// path.
TEST(StylesheetIcon, UnknownResourceFallsBackToItsPath) {
    const QString missing = QStringLiteral(":/QUORVEX/icon/no_such_icon.svg");
    EXPECT_EQ(theme::stylesheetIcon(missing, theme::quorvexMarsPalette(true), false), missing);
}

// Qt's style sheets load the icon from memory: a switch drawn by a sheet naming it shows the
// recoloured track and knob.
TEST(StylesheetIcon, AStyleSheetDrawsTheRecolouredIcon) {
    const theme::BrandThemePalette palette = theme::quorvexMarsPalette(true);
    const QString path =
        theme::stylesheetIcon(QStringLiteral(":/QUORVEX/icon/switch_on_brand.svg"), palette, false);
    // The fallback would return the original path here, and the pixel checks would then look at an
    // icon that was not recoloured.
    ASSERT_TRUE(path.startsWith(QStringLiteral(":/quorvex-theme/"))) << path.toStdString();
    QCheckBox box;
    // The indicator has the icon's own size and the box is resized to match, so one pixel is one
    // SVG unit: (6, 10) lies on the track and (26, 10) on the knob.
    box.setStyleSheet(QStringLiteral("QCheckBox { spacing: 0px; } QCheckBox::indicator { width: "
                                     "36px; height: 20px; image: url(%1); }")
                          .arg(path));
    box.setChecked(true);
    box.resize(36, 20);
    const QImage shot = box.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(6, 10)).name(), hexOf(palette.PRIMARY));     // track
    EXPECT_EQ(QColor(shot.pixel(26, 10)).name(), hexOf(palette.ON_PRIMARY));  // knob
}

TEST(ThemedIcon, NonSvgFilesArePlainIcons) {
    TempDir dir;
    // A flat colour in a lossless format, so the drawn pixel can be compared exactly; both
    // appearances must leave it as it is.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    const QString path = QString::fromStdString((dir / "plain.png").string());
    ASSERT_TRUE(image.save(path));
    for (bool dark : {false, true}) {
        const QIcon icon = theme::themedIcon(path, dark);
        ASSERT_FALSE(icon.isNull());
        const QImage drawn = icon.pixmap(8, 8).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(drawn.pixel(3, 3), image.pixel(3, 3));
    }
}

TEST(ThemedIcon, CachedPerAccentAppearanceAndPath) {
    CleanTheme clean;
    const QString path = QStringLiteral(":/QUORVEX/icon/action_check_brand.svg");
    const QIcon first = theme::themedIcon(path, true);
    // Copies of a QIcon share a cache key, while icons built separately have different ones. Equal
    // keys therefore show that the second call returned the stored icon instead of building
    // another.
    EXPECT_EQ(theme::themedIcon(path, true).cacheKey(), first.cacheKey());
    EXPECT_NE(theme::themedIcon(path, false).cacheKey(), first.cacheKey());
    // A change of accent must not hand out icons in the old colours, so the accent is part of what
    // the cache looks up. CleanTheme clears the choice again at the end.
    ASSERT_TRUE(theme::setAccentTheme(QStringLiteral("celestial-blue")));
    EXPECT_NE(theme::themedIcon(path, true).cacheKey(), first.cacheKey());
}

TEST(ThemedIcon, DrawsRecolouredPixelsAtAnySize) {
    CleanTheme clean;
    const QIcon icon =
        theme::themedIcon(QStringLiteral(":/QUORVEX/icon/switch_on_brand.svg"), true);
    ASSERT_FALSE(icon.isNull());
    // 36 × 20 fitted into a square keeps its aspect.
    EXPECT_EQ(icon.actualSize(QSize(72, 72)), QSize(72, 40));
    // An empty box has no fitting size, which is reported as the invalid size (-1, -1).
    EXPECT_EQ(icon.actualSize(QSize(0, 72)), QSize(-1, -1));

    const QImage normal = icon.pixmap(QSize(72, 40)).toImage();
    ASSERT_EQ(normal.size(), QSize(72, 40));
    // Drawn at twice the icon's size, so pixel (8, 20) is the point (4, 10) of the SVG and (52,
    // 20) is (26, 10).
    EXPECT_EQ(QColor(normal.pixel(8, 20)).name(), QStringLiteral("#ff4800"));   // track
    EXPECT_EQ(QColor(normal.pixel(52, 20)).name(), QStringLiteral("#ffffff"));  // knob

    // The same QIcon also serves the disabled mode, with the palette's disabled roles instead of a
    // greyed copy of the normal picture.
    const QImage disabled = icon.pixmap(QSize(72, 40), QIcon::Disabled).toImage();
    EXPECT_EQ(QColor(disabled.pixel(8, 20)).name(), QStringLiteral("#252526"));
    EXPECT_EQ(QColor(disabled.pixel(52, 20)).name(), QStringLiteral("#777d85"));

    // The size asked for is in logical pixels: 36 × 20 at a ratio of 2 must be rendered as 72 × 40
    // real pixels, not scaled up from a smaller image.
    const QPixmap sharp = icon.pixmap(QSize(36, 20), 2.0);
    EXPECT_EQ(sharp.size(), QSize(72, 40));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(ThemedIcon, BrandIconFollowsTheCurrentAppearance) {
    CleanTheme clean;
    // Set after CleanTheme, which unsets the same variable while it is being built.
    ScopedEnv dark("QUORVEX_FORCE_DARK_THEME", "");
    const QString path = QStringLiteral(":/QUORVEX/icon/edit_active_brand.svg");
    // brandIcon is given no appearance and has to find the current one itself. Equal cache keys
    // show that it ends at the same stored icon as themedIcon for dark, and that the second
    // argument makes no difference here.
    EXPECT_EQ(theme::brandIcon(path, QStringLiteral("ignored")).cacheKey(),
              theme::themedIcon(path, true).cacheKey());
}

}  // namespace
