#include "main/gui_test_hook.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "core/utils/logger.h"
#include "main/event_loop_stall_watch.h"

namespace quorvex::app {
namespace {

using ui::ListRowRole;

QString widgetText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return spin->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    return QString();
}

QJsonObject rectObject(const QRect& area) {
    return {{QStringLiteral("x"), area.x()},
            {QStringLiteral("y"), area.y()},
            {QStringLiteral("w"), area.width()},
            {QStringLiteral("h"), area.height()}};
}

QJsonObject geometryOf(const QWidget* widget) {
    return rectObject({widget->mapToGlobal(QPoint(0, 0)), widget->size()});
}

// By object name, or "tooltip=<text>" for buttons known by their tooltip only. The visible one
// first: forms keep hidden twins of some widgets.
QWidget* findWidget(const QString& name) {
    static const QString kTooltip = QStringLiteral("tooltip=");
    const bool byTooltip = name.startsWith(kTooltip);
    const QString wanted = byTooltip ? name.mid(kTooltip.size()) : name;
    QWidget* hidden = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QWidget*> candidates;
        if (byTooltip) {
            for (QWidget* child : top->findChildren<QWidget*>())
                if (child->toolTip() == wanted) candidates << child;
        } else {
            candidates = top->findChildren<QWidget*>(wanted);
            if (top->objectName() == wanted) candidates.prepend(top);
        }
        for (QWidget* candidate : candidates) {
            if (candidate->isVisible()) return candidate;
            if (hidden == nullptr) hidden = candidate;
        }
    }
    return hidden;
}

QJsonArray visibleLabelTexts(const QWidget* root) {
    QJsonArray texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) texts.append(label->text());
    }
    return texts;
}

ui::GLViewWindow* previewWindow() {
    for (QWindow* window : QGuiApplication::allWindows())
        if (auto* preview = qobject_cast<ui::GLViewWindow*>(window)) return preview;
    return nullptr;
}

// A rectangle of the preview's framebuffer (pixels, y from the bottom) in the preview's own
// coordinates.
QRect logicalRect(const ui::GLViewWindow& preview, const QRect& drawn) {
    const double dpr = preview.devicePixelRatio();
    return {qRound(drawn.x() / dpr), qRound((preview.height() * dpr - drawn.y() - drawn.height()) / dpr),
            qRound(drawn.width() / dpr), qRound(drawn.height() / dpr)};
}

QRect globalRect(const ui::GLViewWindow& preview, const QRect& local) {
    return {preview.mapToGlobal(local.topLeft()), local.size()};
}

// Where the preview draws its picture, in global coordinates, within the preview.
QRect pictureOnScreen(const ui::GLViewWindow& preview) {
    return globalRect(preview, logicalRect(preview, preview.imageRect()).intersected(QRect(QPoint(0, 0), preview.size())));
}

// The parts of the area that the program's other windows on screen (a toast, a notice box, a
// tooltip, a drawer, a dialog) lie over, in global coordinates.
QJsonArray otherWindowsOver(const QRect& area, const QWidget* window) {
    QJsonArray covers;
    for (const QWindow* top : QGuiApplication::topLevelWindows()) {
        if (!top->isVisible() || top == window->windowHandle()) continue;
        const QRect over = top->frameGeometry().intersected(area);
        if (over.isEmpty()) continue;
        covers.append(rectObject(over));
    }
    return covers;
}

// The X server's process, from the credentials of the program's connection to it; 0 when the
// program is not on X or the server is not on this machine.
qint64 displayServerProcess() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return 0;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(xcb_get_file_descriptor(connection), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
    return peer.pid > 0 && peer.pid != getpid() ? peer.pid : 0;
}

}  // namespace

std::unique_ptr<GuiTestHook> GuiTestHook::fromEnvironment(QWidget* window) {
    const QString path = qEnvironmentVariable("QUORVEX_TEST_HOOK");
    if (path.isEmpty()) return nullptr;
    return std::make_unique<GuiTestHook>(path, window);
}

GuiTestHook::GuiTestHook(const QString& socketPath, QWidget* window)
    : window_(window), stalls_(std::make_unique<EventLoopStallWatch>()) {
    stalls_->setPhase(QStringLiteral("start-up"));
    // The window waits for the X server to draw and answer.
    if (const qint64 server = displayServerProcess(); server != 0) stalls_->addServerProcess(server);
    connect(&socket_, &QLocalSocket::readyRead, this, &GuiTestHook::readCommands);
    socket_.connectToServer(socketPath);
    const bool connected = socket_.waitForConnected(5000);
    LogBuilder(connected ? Logger::Info : Logger::Warning)
        << "[TestHook] " << (connected ? "connected to " : "could not connect to ") << socketPath.toStdString();
}

GuiTestHook::~GuiTestHook() = default;

void GuiTestHook::readCommands() {
    stalls_->beat();
    while (socket_.canReadLine()) {
        const QByteArray line = socket_.readLine().trimmed();
        socket_.write(answer(line) + '\n');
    }
    socket_.flush();
    stalls_->skipCurrentGap();
}

QByteArray GuiTestHook::answer(const QByteArray& line) {
    const qsizetype blank = line.indexOf(' ');
    const QByteArray command = blank < 0 ? line : line.left(blank);
    const QString argument = blank < 0 ? QString() : QString::fromUtf8(line.mid(blank + 1));
    QJsonObject reply{{QStringLiteral("ok"), true}};
    auto fail = [&reply](const QString& why) {
        reply[QStringLiteral("ok")] = false;
        reply[QStringLiteral("error")] = why;
    };

    if (window_ == nullptr) {
        fail(QStringLiteral("the window is gone"));
    } else if (command == "window") {
        reply = geometryOf(window_);
        reply[QStringLiteral("ok")] = true;
        reply[QStringLiteral("id")] = QString::number(window_->winId());
        reply[QStringLiteral("title")] = window_->windowTitle();
        reply[QStringLiteral("active")] = window_->isActiveWindow();
        // The window's own state, as the window system is asked for it.
        reply[QStringLiteral("fullScreen")] = window_->isFullScreen();
        reply[QStringLiteral("maximized")] = window_->isMaximized();
    } else if (command == "widget") {
        const QWidget* widget = findWidget(argument);
        if (widget == nullptr) {
            fail(QStringLiteral("no widget ") + argument);
        } else {
            reply = geometryOf(widget);
            reply[QStringLiteral("ok")] = true;
            reply[QStringLiteral("class")] = QString::fromLatin1(widget->metaObject()->className());
            reply[QStringLiteral("visible")] = widget->isVisible();
            reply[QStringLiteral("enabled")] = widget->isEnabled();
            reply[QStringLiteral("text")] = widgetText(widget);
            reply[QStringLiteral("accessibleName")] = widget->accessibleName();
            // A drawer's slide: 0 once it is all in.
            const QVariant slide = widget->property("slideOffset");
            if (slide.isValid()) reply[QStringLiteral("slideOffset")] = slide.toInt();
            // A button's icon as a digest of its picture, so tests can tell two icons apart.
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            if (button != nullptr && !button->icon().isNull()) {
                const QImage picture = button->icon().pixmap(QSize(16, 16)).toImage();
                const QByteArrayView bits(picture.constBits(), picture.sizeInBytes());
                reply[QStringLiteral("icon")] = QString::fromLatin1(
                    QCryptographicHash::hash(bits, QCryptographicHash::Sha1).toHex());
            }
        }
    } else if (command == "list") {
        const auto* list = qobject_cast<const QListWidget*>(findWidget(argument));
        if (list == nullptr) {
            fail(QStringLiteral("no list ") + argument);
        } else {
            QJsonArray rows;
            for (int row = 0; row < list->count(); ++row) {
                const QListWidgetItem* item = list->item(row);
                const QVariant available = item->data(ListRowRole::SourceAvailable);
                QJsonObject entry{{QStringLiteral("name"), item->data(ListRowRole::DisplayName).toString()},
                                  {QStringLiteral("path"), item->data(ListRowRole::SourcePath).toString()},
                                  {QStringLiteral("status"), item->data(ListRowRole::StatusText).toString()},
                                  {QStringLiteral("reason"), item->data(ListRowRole::UnavailableReason).toString()},
                                  {QStringLiteral("available"), !available.isValid() || available.toBool()}};
                if (const QWidget* rowWidget = list->itemWidget(const_cast<QListWidgetItem*>(item)))
                    entry[QStringLiteral("labels")] = visibleLabelTexts(rowWidget);
                const QRect area = list->visualItemRect(item);
                const QPoint origin = list->viewport()->mapToGlobal(area.topLeft());
                entry[QStringLiteral("x")] = origin.x();
                entry[QStringLiteral("y")] = origin.y();
                entry[QStringLiteral("w")] = area.width();
                entry[QStringLiteral("h")] = area.height();
                rows.append(entry);
            }
            reply[QStringLiteral("current")] = list->currentRow();
            reply[QStringLiteral("rows")] = rows;
        }
    } else if (command == "focus") {
        const QWidget* focus = QApplication::focusWidget();
        reply[QStringLiteral("has")] = focus != nullptr;
        if (focus != nullptr) {
            const QJsonObject area = geometryOf(focus);
            for (auto it = area.begin(); it != area.end(); ++it) reply[it.key()] = it.value();
            reply[QStringLiteral("name")] = focus->objectName();
            reply[QStringLiteral("class")] = QString::fromLatin1(focus->metaObject()->className());
            reply[QStringLiteral("window")] = focus->window()->objectName();
            reply[QStringLiteral("text")] = widgetText(focus);
            // A control inside a list's row names that list.
            for (const QWidget* parent = focus->parentWidget(); parent != nullptr;
                 parent = parent->parentWidget())
                if (const auto* list = qobject_cast<const QListWidget*>(parent)) {
                    reply[QStringLiteral("list")] = list->objectName();
                    break;
                }
        }
    } else if (command == "modal") {
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            reply[QStringLiteral("open")] = false;
        } else {
            reply[QStringLiteral("open")] = true;
            reply[QStringLiteral("class")] = QString::fromLatin1(modal->metaObject()->className());
            reply[QStringLiteral("name")] = modal->objectName();
            // Whether it has the keyboard: the X server moves the focus to a new window a moment
            // after it is shown.
            reply[QStringLiteral("active")] = modal->isActiveWindow();
            reply[QStringLiteral("labels")] = visibleLabelTexts(modal);
            // Where the export dialog's run stands: ready, running, paused, finished, ...
            const QVariant exportState = modal->property("exportState");
            if (exportState.isValid()) reply[QStringLiteral("exportState")] = exportState.toString();
        }
        // An open popup (a combo box's list, a menu) takes the keys before any dialog.
        const QWidget* popup = QApplication::activePopupWidget();
        reply[QStringLiteral("popup")] = popup != nullptr ? QString::fromLatin1(popup->metaObject()->className()) : QString();
    } else if (command == "shot") {
        const QRect area = window_->frameGeometry();
        QScreen* screen = window_->screen();
        const QPixmap picture =
            screen != nullptr ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()) : QPixmap();
        if (picture.isNull() || !picture.save(argument, "PNG")) fail(QStringLiteral("could not save ") + argument);
        // Where the shot is, and what of it the program's other windows covered at that moment.
        reply[QStringLiteral("x")] = area.x();
        reply[QStringLiteral("y")] = area.y();
        reply[QStringLiteral("covers")] = otherWindowsOver(area, window_);
    } else if (command == "top") {
        // Which of the program's windows the X server shows on top at a global point ("top x y").
        const QStringList xy = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QWindow* shown = QGuiApplication::topLevelAt(QPoint(xy.value(0).toInt(), xy.value(1).toInt()));
        reply[QStringLiteral("name")] = QString();
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (shown != nullptr && top->windowHandle() == shown) reply[QStringLiteral("name")] = top->objectName();
    } else if (command == "phase") {
        stalls_->setPhase(argument);
    } else if (command == "stalls") {
        // "stalls <phase>": the longest of that phase only; "waited": the time of each left out
        // as the machine's.
        QJsonArray list;
        for (const EventLoopStall& stall : stalls_->longest(64)) {
            if (list.size() == 10) break;
            if (!argument.isEmpty() && stall.phase != argument) continue;
            list.append(QJsonObject{{QStringLiteral("ms"), stall.ms},
                                    {QStringLiteral("waited"), stall.waitedMs},
                                    {QStringLiteral("phase"), stall.phase},
                                    {QStringLiteral("ran"), QJsonArray::fromStringList(stall.ran)}});
        }
        reply[QStringLiteral("stalls")] = list;
    } else if (command == "click") {
        auto* button = qobject_cast<QAbstractButton*>(findWidget(argument));
        if (button == nullptr) fail(QStringLiteral("no button ") + argument);
        else button->click();
    } else if (command == "choose") {
        const QStringList parts = argument.split(QLatin1Char(' '));
        auto* combo = parts.size() == 2 ? qobject_cast<QComboBox*>(findWidget(parts[0])) : nullptr;
        bool number = false;
        const int index = parts.size() == 2 ? parts[1].toInt(&number) : -1;
        if (combo == nullptr || !number || index < 0 || index >= combo->count()) fail(QStringLiteral("cannot choose ") + argument);
        else combo->setCurrentIndex(index);
    } else if (command == "hide") {
        if (QWidget* widget = findWidget(argument)) widget->hide();
        else fail(QStringLiteral("no widget ") + argument);
    } else if (command == "resize") {
        const QStringList parts = argument.split(QLatin1Char(' '));
        bool w = false, h = false;
        if (parts.size() == 2) window_->resize(parts[0].toInt(&w), parts[1].toInt(&h));
        if (!w || !h) fail(QStringLiteral("cannot resize to ") + argument);
    } else if (command == "preview") {
        if (const ui::GLViewWindow* preview = previewWindow()) {
            reply[QStringLiteral("presented")] = QString::number(preview->presentedFrames());
            reply[QStringLiteral("drawn")] = QString::number(preview->picturesDrawn());
            reply[QStringLiteral("playing")] = preview->playing();
            reply[QStringLiteral("w")] = preview->width();
            reply[QStringLiteral("h")] = preview->height();
            // The picture: where it is, whether it is the latest development as it is to be seen,
            // and what of it other windows lie over.
            const QRect picture = pictureOnScreen(*preview);
            reply[QStringLiteral("picture")] = rectObject(picture);
            reply[QStringLiteral("current")] = preview->showsCurrentPicture();
            reply[QStringLiteral("scale")] = preview->viewScale();
            reply[QStringLiteral("covers")] = otherWindowsOver(picture, window_);
            // The navigator over a zoomed picture, as the last paint drew it (empty: none).
            const QRect navigator = preview->navigatorBox();
            reply[QStringLiteral("navigator")] =
                rectObject(navigator.isEmpty() ? QRect() : globalRect(*preview, logicalRect(*preview, navigator)));
        } else {
            fail(QStringLiteral("no preview"));
        }
    } else if (command == "close") {
        // After the answer: the close may ask a question, which the hook must go on serving (a
        // socket does not report new lines while its own report is being handled).
        if (QWindow* handle = window_->windowHandle())
            QTimer::singleShot(0, handle, [handle] { handle->close(); });
    } else {
        fail(QStringLiteral("unknown command"));
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

}  // namespace quorvex::app
