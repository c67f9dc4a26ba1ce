/*
 * Puts up a frameless top-level window, a custom title bar over a blank area, and runs the
 * application on it. runThemedEmptyWindow themes the application first, then builds the window,
 * hands it the resulting appearance flag and enters the event loop. The title bar's signals drive
 * the window's state, and changeEvent reports that state back to the bar, so the two agree even
 * when the change did not start at the bar.
 */
#include "app/ui/themed_empty_window.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QVBoxLayout>

#include "app/ui/platform/platform_window.h"
#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/custom_title_bar.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

ThemedEmptyWindow::ThemedEmptyWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("themedEmptyWindow"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("QUORVEX Ruru"));
    setWindowIcon(QIcon(QStringLiteral(":/QUORVEX/icon/logo.svg")));
    resize(1100, 700);

    titleBar_ = new CustomTitleBar(this);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("emptyWindowContent"));
    content->setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar_);
    layout->addWidget(content, 1);

    connect(titleBar_, &CustomTitleBar::minimizeClicked, this, &QWidget::showMinimized);
    connect(titleBar_, &CustomTitleBar::maximizeClicked, this, &QWidget::showMaximized);
    connect(titleBar_, &CustomTitleBar::restoreClicked, this, &QWidget::showNormal);
    connect(titleBar_, &CustomTitleBar::closeClicked, this, &QWidget::close);
}

void ThemedEmptyWindow::applyTheme(bool dark) {
    // An unset property gives an empty string, for which composeThemeStyleSheet falls back to the
    // application font's family.
    const QString family = qApp->property("appFontFamily").toString();
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, family));
    titleBar_->setDark(dark);
    // winId() creates the native window if there is none yet, which matters because
    // runThemedEmptyWindow calls this before show().
    setupMacWindow(winId(), dark);
}

void ThemedEmptyWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) titleBar_->setMaximized(isMaximized());
}

bool applyApplicationTheme(QApplication& app) {
    theme::installApplicationFont(app);
    theme::restoreThemePreferences();
    const bool dark = theme::isDarkAppearance();
    QApplication::setPalette(theme::applicationPalette(QApplication::palette(), dark));
    return dark;
}

int runThemedEmptyWindow(QApplication& app) {
    const bool dark = applyApplicationTheme(app);
    ThemedEmptyWindow window;
    window.applyTheme(dark);
    window.show();
    window.raise();
    window.activateWindow();
    LogBuilder(Logger::Info) << "[UI] Themed empty window shown appearance="
                             << (dark ? "dark" : "light");
    return app.exec();
}

}  // namespace quorvex::app::ui
