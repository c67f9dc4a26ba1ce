#include "main/single_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/ui/main_window.h"
#include "core/utils/logger.h"
#include "main/file_open_filters.h"

namespace quorvex::app {
namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kCollectOpenEventsMs = 250;
constexpr int kWriteTimeoutMs = 1000;

QString joined(const QStringList& paths) { return paths.join(QStringLiteral("; ")); }

void readSingleInstanceMessage(QLocalSocket* socket, ui::MainWindow* window) {
    QStringList files;
    const SingleInstanceReadOutcome outcome = parseSingleInstanceMessage(*socket, files);
    if (outcome == SingleInstanceReadOutcome::Oversized) {
        LogBuilder(Logger::Warning) << "[SingleInstance] Refused oversized IPC message bytes="
                                    << socket->bytesAvailable();
        socket->abort();
        return;
    }
    if (outcome == SingleInstanceReadOutcome::Corrupt) {
        LogBuilder(Logger::Warning) << "[SingleInstance] Refused corrupt IPC message";
        socket->abort();
        return;
    }
    if (outcome == SingleInstanceReadOutcome::Incomplete) {
        LogBuilder(Logger::Info) << "[SingleInstance] Data transaction not complete, waiting for more data.";
        return;
    }
    LogBuilder(Logger::Info) << "[SingleInstance] Received files: " << joined(files).toStdString();
    if (!files.isEmpty()) {
        LogBuilder(Logger::Info) << "[OSOpen] Primary instance received OS/IPC open request for files: "
                                 << joined(files).toStdString();
        window->openFilesFromOS(files);
    } else {
        LogBuilder(Logger::Warning) << "[SingleInstance] No files received via IPC";
    }
    window->show();
    window->raise();
    window->activateWindow();
    // The dialogs open over the window (the export dialog, a message it opened) come forward too,
    // each before the ones it opened: raised alone, the window would cover the dialog that blocks
    // it.
    for (QDialog* dialog : window->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isWindow()) dialog->raise();
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}

void handleSingleInstanceConnection(QLocalServer* server, ui::MainWindow* window) {
    QLocalSocket* socket = server->nextPendingConnection();
    if (socket == nullptr) {
        LogBuilder(Logger::Warning) << "[SingleInstance] newConnection: nextPendingConnection returned null";
        return;
    }
    LogBuilder(Logger::Info) << "[SingleInstance] New IPC client connected. Bytes: " << socket->bytesAvailable();
    QObject::connect(socket, &QIODevice::readyRead, socket,
                     [socket, window]() { readSingleInstanceMessage(socket, window); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

// Without a runtime folder: a folder of our own under the temporary folder, owned by this user
// and closed to others; the temporary folder itself when that cannot be had (the socket is
// user-only either way).
QString privateTemporaryFolder() {
    const QByteArray path = (QDir::tempPath() + QStringLiteral("/quorvex-runtime-") +
                             QString::number(::getuid())).toLocal8Bit();
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 0077) == 0) {
        return QString::fromLocal8Bit(path);
    }
    return QDir::tempPath();
}

}  // namespace

QString singleInstanceServerName() {
    QString user = QString::fromUtf8(qgetenv("USER"));
    if (user.isEmpty()) user = QString::fromUtf8(qgetenv("USERNAME"));
    if (user.isEmpty()) user = QStringLiteral("Default");
    return QStringLiteral("QUORVEX_Vado_Single_Instance_") + user;
}

QString singleInstanceSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = privateTemporaryFolder();
    return folder + QLatin1Char('/') + singleInstanceServerName();
}

bool handOverToRunningInstance(QLocalSocket& socket, QStringList& filesToOpen) {
    socket.connectToServer(singleInstanceSocketPath(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;

    FileOpenCollector collector;
    QCoreApplication::instance()->installEventFilter(&collector);
    QEventLoop loop;
    QTimer::singleShot(kCollectOpenEventsMs, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&collector);
    if (!collector.files.isEmpty()) {
        LogBuilder(Logger::Info) << "[OSOpen] macOS collector received FileOpen events: "
                                 << joined(collector.files).toStdString();
    }
    for (const QString& path : collector.files) {
        if (!filesToOpen.contains(path)) filesToOpen.append(path);
    }

    QDataStream out(&socket);
    out.setVersion(QDataStream::Qt_5_6);
    out << filesToOpen;
    socket.flush();
    socket.waitForBytesWritten(kWriteTimeoutMs);
    LogBuilder(Logger::Info) << "[OSOpen] Secondary instance sent files to primary and will exit. files="
                             << joined(filesToOpen).toStdString();
    return true;
}

bool startSingleInstanceServer(QLocalServer& server) {
    const QString path = singleInstanceSocketPath();
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
        LogBuilder(Logger::Warning) << "App: Failed to start single instance server: "
                                    << server.errorString().toStdString();
        return false;
    }
    return true;
}

void connectSingleInstanceServer(QLocalServer& server, ui::MainWindow* window) {
    QObject::connect(&server, &QLocalServer::newConnection, &server,
                     [&server, window]() { handleSingleInstanceConnection(&server, window); });
}

}  // namespace quorvex::app
