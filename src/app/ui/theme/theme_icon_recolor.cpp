// Icons are drawn in placeholder colours; the file name says which palette roles they take.
#include "app/ui/theme/theme_icon_recolor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace quorvex::app::ui::theme {
namespace {

struct IconColors {
    bool recolour = false;
    // The first painted shape (track, badge) takes firstShape; everything else main.
    bool firstShapeRule = false;
    QColor firstShape;
    QColor main;
};

IconColors colorsForName(const QString& name, const BrandThemePalette& p, bool active) {
    IconColors c;
    const auto starts = [&name](const char* prefix) {
        return name.startsWith(QLatin1String(prefix));
    };
    const auto has = [&name](const char* part) { return name.contains(QLatin1String(part)); };
    const auto twoTone = [&c](const QColor& first, const QColor& main) {
        c.recolour = true;
        c.firstShapeRule = true;
        c.firstShape = first;
        c.main = main;
    };
    const auto oneTone = [&c](const QColor& main) {
        c.recolour = true;
        c.main = main;
    };
    if (starts("rev") || starts("loop_")) {
        const bool brand =
            has("_brand") || starts("rev_on") || starts("loop_list") || starts("loop_clip");
        if (brand)
            twoTone(p.PRIMARY, p.ON_PRIMARY);
        else
            twoTone(p.TEXT, p.SURFACE);
    } else if (starts("switch_")) {
        if (starts("switch_on"))
            twoTone(p.PRIMARY, p.ON_PRIMARY);
        else
            twoTone(p.BORDER, p.SURFACE);
    } else if (starts("is1") || starts("is2")) {
        twoTone(p.TEXT, p.SURFACE);
    } else if (starts("action_")) {
        if (has("_brand") || has("_white"))
            oneTone(p.ON_PRIMARY);
        else
            oneTone(active ? p.ACTIVE_FOREGROUND : p.TEXT_SECONDARY);
    } else if (starts("edit") || starts("false_color")) {
        oneTone(has("active") || has("brand") ? p.ACTIVE_FOREGROUND : p.TEXT_SECONDARY);
    } else if (starts("spin_")) {
        oneTone(has("brand") || has("accent") ? p.ACTIVE_FOREGROUND : p.TEXT_SECONDARY);
    } else if (starts("pause") || starts("play") || starts("back1") || starts("back_to_presets") ||
               starts("forward1") || starts("to1") || starts("to2")) {
        oneTone(p.TEXT);
    }
    return c;
}

QTemporaryDir* themeIconFolder() {
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder)
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quorvex-theme-XXXXXX");
    return folder.get();
}

}  // namespace

QByteArray iconSvg(const QString& resourcePath, const BrandThemePalette& palette, bool disabled,
                   bool active) {
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray original = file.readAll();
    const QString name = resourcePath.mid(resourcePath.lastIndexOf(QLatin1Char('/')) + 1);

    IconColors colors = colorsForName(name, palette, active);
    if (!colors.recolour) return original;
    if (disabled) {
        colors.main = palette.DISABLED_FOREGROUND;
        colors.firstShape = palette.DISABLED_SURFACE;
    }

    QString text = QString::fromUtf8(original);
    static const QRegularExpression paint(
        QStringLiteral("(fill|stroke)=\"(#[0-9a-fA-F]{6}|white|black)\""));
    struct Span {
        qsizetype start;
        qsizetype length;
        QString value;
    };
    std::vector<QRegularExpressionMatch> matches;
    for (auto it = paint.globalMatch(text); it.hasNext();) matches.push_back(it.next());
    // A badge alone (a marker without a glyph on it) takes the dimmed foreground when disabled:
    // the disabled surface colour would leave it invisible on its button.
    if (disabled && colors.firstShapeRule && matches.size() == 1) colors.firstShape = palette.DISABLED_FOREGROUND;
    std::vector<Span> spans;
    bool first = true;
    for (const QRegularExpressionMatch& match : matches) {
        const QColor& color = first && colors.firstShapeRule ? colors.firstShape : colors.main;
        spans.push_back({match.capturedStart(2), match.capturedLength(2), color.name()});
        first = false;
    }
    // Last to first, so earlier offsets stay valid.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        text.replace(it->start, it->length, it->value);
    return text.toUtf8();
}

QString writeContentAddressedSvg(const QString& folder, const QByteArray& bytes) {
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString path = QDir(folder).filePath(hash + QStringLiteral(".svg"));
    // Files only ever appear complete under their final name, so an existing one is whole.
    if (QFileInfo(path).isFile()) return path;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return QString();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        out.commit();
        return QString();
    }
    if (!out.commit()) return QString();
    return path;
}

QString stylesheetIcon(const QString& resourcePath, const BrandThemePalette& palette,
                       bool disabled) {
    QTemporaryDir* folder = themeIconFolder();
    const QByteArray bytes = iconSvg(resourcePath, palette, disabled, false);
    if (bytes.isEmpty() || !folder->isValid()) return resourcePath;
    const QString path = writeContentAddressedSvg(folder->path(), bytes);
    return path.isEmpty() ? resourcePath : path;
}

}  // namespace quorvex::app::ui::theme
