// The menu bar ("View" with the appearance choice, "Help" with the About box and the support
// page), the reaction to a change of the desktop's colour scheme, and the About box.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// The maker's details shown in the About box. Placeholders until the maker's own are known.
const char* const kMakerName = "Quorvex Imaging (placeholder)";
const char* const kMakerNotice = "\u00a9 2025 Quorvex Imaging. All rights reserved. (placeholder)";
const char* const kMakerWebsite = "https://quorvex.example.com";
const char* const kMakerPrivacyPage = "https://quorvex.example.com/privacy";

// Legal notices beside the program: <program folder>/../share/quorvex/legal.
QString legalFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvex/legal"); }

QString legalFileUrl(const QString& name) {
    return QString::fromUtf8(QUrl::fromLocalFile(legalFolder() + QLatin1Char('/') + name).toEncoded(QUrl::FullyEncoded));
}

// One link line of the maker's paragraph: a bold label and the address without its scheme.
QString makerLink(const QString& label, const QString& url) {
    QString shown = url;
    shown.remove(QStringLiteral("https://"));
    shown.remove(QStringLiteral("http://"));
    return QStringLiteral("<b>%1</b> <a href='%2' style='color: $BRAND_LINK; text-decoration: none;'>%3</a>")
        .arg(label, url, shown);
}

// Once the box is laid out at its width, it grows by what the message still lacks (up to its
// height cap), so the text does not scroll by a line.
void growToFitMessage(QDialog* dialog) {
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    if (scroll == nullptr || scroll->widget() == nullptr) return;
    const int missing = scroll->widget()->heightForWidth(scroll->viewport()->width()) - scroll->viewport()->height();
    if (missing <= 0) return;
    const int grow = std::min(missing, dialog->maximumHeight() - dialog->height());
    if (grow <= 0) return;
    scroll->setMinimumHeight(scroll->height() + grow);
    dialog->resize(dialog->width(), dialog->height() + grow);
}

// Grows the box once, as it is shown: by then its children are laid out at its width, and the
// native window is not mapped yet, so the new height is the one it opens with.
class GrowToFitOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            growToFitMessage(static_cast<QDialog*>(parent()));
            watched->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

const char* const MainWindow::kSupportPageUrl = "https://quorvex.example.com/support";

QMenuBar* MainWindow::setupCustomTitleBar() {
    customTitleBar = nullptr;
    if (ui.mainContainer != nullptr && ui.mainContainer->layout() != nullptr)
        ui.mainContainer->layout()->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("mainMenuBar"));
    // The bar stays in the window: a desktop's global menu would hide it where none is shown.
    bar->setNativeMenuBar(false);
    setMenuBar(bar);
    return bar;
}

void MainWindow::setupAppearanceMenu(QMenuBar* bar) {
    if (bar == nullptr) return;
    QMenu* view = bar->addMenu(tr("View"));
    QMenu* appearanceMenu = view->addMenu(tr("Appearance"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const QString current = theme::appearance();
    const std::pair<QString, QString> choices[] = {{tr("Follow System"), QStringLiteral("system")},
                                                   {tr("Light"), QStringLiteral("light")},
                                                   {tr("Dark"), QStringLiteral("dark")}};
    for (const auto& [text, mode] : choices) {
        QAction* action = appearanceMenu->addAction(text);
        action->setCheckable(true);
        action->setProperty("appearanceMode", mode);
        action->setChecked(current == mode);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode = mode] { applyAppearanceChoice(mode); });
    }
}

void MainWindow::setupHelpMenu(QMenuBar* bar) {
    if (bar == nullptr) return;
    QMenu* help = bar->addMenu(tr("Help"));
    auto* about = new QAction(tr("About QUORVEX Ruru"), this);
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &MainWindow::handleAboutAction);
    help->addAction(about);
    auto* support = new QAction(tr("Visit Support Page"), this);
    connect(support, &QAction::triggered, this, &MainWindow::openSupportPage);
    help->addAction(support);
}

void MainWindow::applyAppearanceChoice(const QString& mode) {
    // The window's event filter sees the new appearance property and refreshes the theme.
    if (!theme::setAppearance(mode)) return;
    QSettings settings;
    settings.setValue(QStringLiteral("appearance/mode"), mode);
}

void MainWindow::openSupportPage() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kSupportPageUrl))); }

void MainWindow::handleColorSchemeChanged(compat::ColorScheme scheme) {
    LogBuilder(Logger::Info) << "[MainWindow] Color scheme changed, scheme=" << static_cast<int>(scheme);
    scheduleThemeRefresh();
}

void MainWindow::handleAboutAction(bool /*checked*/) {
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    QString html =
        QStringLiteral("<div style='line-height: 1.4;'><table border='0' cellpadding='0' cellspacing='0' "
                       "width='100%'><tr><td width='72' valign='top' style='padding-right: 16px;'><img "
                       "src=':/QUORVEX/icon/logo.ico' width='64' height='64' /></td><td valign='top'><h2 "
                       "style='margin: 0; color: $BRAND_LINK; font-size: 20px; font-weight: 700;'>");
    html += EscapeForRichText(name) + QStringLiteral("</h2>");
    html += QStringLiteral("<p style='margin: 8px 0; font-size: 14px; font-weight: 500;'>Version: ") +
            EscapeForRichText(version) + QStringLiteral("</p>");
    html += QStringLiteral("</td></tr></table><hr style='border: 0; border-top: 1px solid rgba(128,128,128,0.2); "
                           "margin: 12px 0;' />");
    html += QStringLiteral("<p style='font-size: 13px; margin: 4px 0;'>");
    html += QStringLiteral("<b>%1</b> %2<br/>").arg(tr("Company:"), QString::fromUtf8(kMakerName));
    html += QStringLiteral("<b>%1</b> %2<br/>").arg(tr("Legal:"), QString::fromUtf8(kMakerNotice));
    html += makerLink(tr("Website:"), QString::fromLatin1(kMakerWebsite)) + QStringLiteral("<br/>");
    html += makerLink(tr("Support & Contact:").toHtmlEscaped(), QString::fromLatin1(kSupportPageUrl)) +
            QStringLiteral("<br/>");
    html += makerLink(tr("Privacy:"), QString::fromLatin1(kMakerPrivacyPage));
    html += QStringLiteral("</p>");
    html += QStringLiteral(
                "<p style='font-size: 12px; opacity: 0.7; margin: 16px 0 0 0;'><b>Third-Party Notices</b><br/>Qt "
                "runtime (dynamic frameworks): <a href='$QT_LICENSE_URL' style='color: $BRAND_LINK; "
                "text-decoration: none;'>Open bundled Qt license notice</a><br/>FFmpeg shared libraries (minimal "
                "LGPL bundle): <a href='$FFMPEG_LICENSE_URL' style='color: $BRAND_LINK; text-decoration: "
                "none;'>Open bundled FFmpeg license notice</a><br/>Built with Qt ") +
            QString::fromLatin1(qVersion()) + QStringLiteral(".</p></div>");

    html.replace(QStringLiteral("$BRAND_LINK"),
                 theme::qssColor(theme::activeBrandThemePalette(isDarkTheme).ACTIVE_FOREGROUND), Qt::CaseSensitive);
    html.replace(QStringLiteral("$QT_LICENSE_URL"), legalFileUrl(QStringLiteral("QT_OPEN_SOURCE_LICENSES.txt")));
    html.replace(QStringLiteral("$FFMPEG_LICENSE_URL"), legalFileUrl(QStringLiteral("FFMPEG_COPYING.LGPLv2.1.txt")));

    ConfirmDialog dialog(this, isDarkTheme);
    dialog.setTitle(tr("About QUORVEX Ruru"));
    dialog.setMessage(html, false);
    dialog.setCancelVisible(false);
    dialog.setConfirmText(tr("OK"));
    if (auto* confirm = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_confirm")))
        confirm->setFixedWidth(120);
    dialog.resize(540, dialog.height());
    dialog.installEventFilter(new GrowToFitOnShow(&dialog));
    dialog.exec();
}

}  // namespace quorvex::app::ui
