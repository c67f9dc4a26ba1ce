// Icons are drawn in placeholder colours; the file name says which palette roles they take.
#include "app/ui/theme/theme_icon_recolor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QHashFunctions>
#include <QLocale>
#include <QRegularExpression>
#include <QResource>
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

// Style sheets name icons by path. The recoloured ones are registered at run time as in-memory
// resources under this folder, so nothing is written to disk and nothing outlives the process,
// however it ends.
constexpr char kStylesheetIconRoot[] = "/quorvex-theme";

void appendBigEndian(QByteArray& out, quint64 value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// A binary resource (the layout rcc writes, version 1) holding one uncompressed file, name, in
// its root folder: the header, the file's bytes, its name, then the tree of the two nodes.
QByteArray resourceHoldingOneFile(const QString& name, const QByteArray& bytes) {
    constexpr int kHeaderSize = 20;
    constexpr quint16 kDirectory = 0x02;
    QByteArray payload;
    appendBigEndian(payload, static_cast<quint64>(bytes.size()), 4);
    payload.append(bytes);
    QByteArray names;
    appendBigEndian(names, static_cast<quint64>(name.size()), 2);
    appendBigEndian(names, qt_hash(name), 4);
    for (const QChar c : name) appendBigEndian(names, c.unicode(), 2);
    QByteArray tree;
    // The root: a folder of one child, node 1.
    appendBigEndian(tree, 0, 4);
    appendBigEndian(tree, kDirectory, 2);
    appendBigEndian(tree, 1, 4);
    appendBigEndian(tree, 1, 4);
    // The file: its name at 0 in the names, any territory, the C language, its bytes at 0.
    appendBigEndian(tree, 0, 4);
    appendBigEndian(tree, 0, 2);
    appendBigEndian(tree, QLocale::AnyTerritory, 2);
    appendBigEndian(tree, QLocale::C, 2);
    appendBigEndian(tree, 0, 4);

    const quint64 dataOffset = kHeaderSize;
    const quint64 namesOffset = dataOffset + static_cast<quint64>(payload.size());
    const quint64 treeOffset = namesOffset + static_cast<quint64>(names.size());
    QByteArray resource("qres");
    appendBigEndian(resource, 1, 4);
    appendBigEndian(resource, treeOffset, 4);
    appendBigEndian(resource, dataOffset, 4);
    appendBigEndian(resource, namesOffset, 4);
    return resource + payload + names + tree;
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

QString stylesheetIcon(const QString& resourcePath, const BrandThemePalette& palette,
                       bool disabled) {
    const QByteArray bytes = iconSvg(resourcePath, palette, disabled, false);
    if (bytes.isEmpty()) return resourcePath;
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) +
        QStringLiteral(".svg");
    const QString path =
        QStringLiteral(":") + QLatin1String(kStylesheetIconRoot) + QLatin1Char('/') + name;
    // Registered resources are read in place, and every resource lookup walks them: their bytes
    // stay until the process is gone, never freed by the static destructors at exit.
    static auto* registered = new QHash<QString, QByteArray>();
    if (registered->contains(name)) return path;
    const QByteArray resource = resourceHoldingOneFile(name, bytes);
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(resource.constData()),
                                     QLatin1String(kStylesheetIconRoot)))
        return resourcePath;
    registered->insert(name, resource);
    return path;
}

}  // namespace quorvex::app::ui::theme
