// The title bar of a frameless main window: application icon, embedded menu bar, centred title,
// a slot for extra actions and hand-drawn minimise, maximise/restore and close buttons. Dragging
// the free area moves the window; a double click maximises or restores it.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenuBar;

namespace quorvex::app::ui {

class TitleBarButton : public QPushButton {
    Q_OBJECT
public:
    enum Symbol { Minimize = 0, Maximize = 1, Restore = 2, Close = 3 };

    explicit TitleBarButton(Symbol symbol, QWidget* parent = nullptr);
    ~TitleBarButton() override;

    Symbol currentSymbol() const { return symbol; }
    void setSymbol(Symbol value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol;
    bool hovered = false;
    bool pressed = false;
};

class CustomTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomTitleBar(QWidget* parent = nullptr);
    ~CustomTitleBar() override;

    QMenuBar* menuBar() const { return menuBar_; }
    QHBoxLayout* trailingActionsLayout() const { return trailingActionsLayout_; }
    int titleBarHeight() const { return usesNativeWindowControls ? 28 : 32; }
    int resizeBorderWidth() const { return 8; }
    // Left edge of the visible window buttons, or the bar's width when none is visible.
    int windowControlsLeft() const;
    QString title() const;

    void setTitle(const QString& title);
    void setMaximized(bool value);
    void setDark(bool value);
    void setUsesNativeWindowControls(bool value);
    void setNativeTitleOnly(bool value);
    // Whether a press at point (bar coordinates) may move the window.
    bool isDragZone(const QPoint& point) const;

    TitleBarButton* minimizeButtonWidget() const { return minimizeButton; }
    TitleBarButton* maximizeButtonWidget() const { return maximizeButton; }
    TitleBarButton* closeButtonWidget() const { return closeButton; }

signals:
    void minimizeClicked();
    void maximizeClicked();
    void restoreClicked();
    void closeClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reloadIcon();
    void refreshStyleSheet(bool darkAppearance);
    bool windowIsMaximized() const;

    QLabel* iconLabel = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QLabel* titleLabel = nullptr;
    QHBoxLayout* trailingActionsLayout_ = nullptr;
    TitleBarButton* minimizeButton = nullptr;
    TitleBarButton* maximizeButton = nullptr;
    TitleBarButton* closeButton = nullptr;
    QHBoxLayout* mainLayout = nullptr;
    bool maximized = false;
    bool dark = true;
    bool usesNativeWindowControls = false;
    bool nativeTitleOnly = false;
    QString baseTitle = QStringLiteral("QUORVEX Ruru");
    QPixmap iconPixmap;
};

}  // namespace quorvex::app::ui
