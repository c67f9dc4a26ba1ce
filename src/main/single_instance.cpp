#include "main/single_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/ui/main_window.h"
#include "core/utils/logger.h"
#include "main/file_open_filters.h"
#include "main/interrupt_signals.h"
#include "main/single_instance_lock.h"

namespace quorvex::app {
namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kCollectOpenEventsMs = 250;
// How often a waiting launch looks for the running window again.
constexpr int kRetryMs = 100;

// Where a launch's connection stands (kStepProperty): its list being read, offered back to it,
// taken once it said go, answered once the import has listed it. Only the go makes the files the
// window's: a launch that gave up before it (a signal, its wait ran out while this window was
// stopped or held) has ended the connection, and its list is dropped unopened.
enum class HandOverStep { Reading, Offered, Taken, Answered };
constexpr const char* kStepProperty = "quorvexHandOverStep";
// The list offered, until the launch says go.
constexpr const char* kOfferedFilesProperty = "quorvexHandOverFiles";

QString joined(const QStringList& paths) { return paths.join(QStringLiteral("; ")); }

HandOverStep stepOf(const QLocalSocket* socket) {
    return static_cast<HandOverStep>(socket->property(kStepProperty).toInt());
}

void setStep(QLocalSocket* socket, HandOverStep step) { socket->setProperty(kStepProperty, static_cast<int>(step)); }

// Tells the launch its files were taken; the connection stays until the launch lets it go.
void answerTaken(QLocalSocket* socket) {
    setStep(socket, HandOverStep::Answered);
    socket->putChar(kSingleInstanceTakenReply);
    socket->flush();
}

// Reads the launch's list and, once it is whole, offers to take it.
void offerReceivedFiles(QLocalSocket* socket) {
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
    LogBuilder(Logger::Info) << "[SingleInstance] Received files: " << joined(files).toStdString()
                             << "; offered back to the launch";
    // Set before the write: a launch that has gone is told by a disconnect within it.
    socket->setProperty(kOfferedFilesProperty, files);
    setStep(socket, HandOverStep::Offered);
    socket->putChar(kSingleInstanceOffer);
    socket->flush();
}

// The launch's answer to the offer: go, and the files are the window's.
void takeOfferedFiles(QLocalSocket* socket, ui::MainWindow* window) {
    char answer = 0;
    socket->getChar(&answer);
    if (answer != kSingleInstanceGo) {
        LogBuilder(Logger::Warning) << "[SingleInstance] Refused an IPC answer that is not go";
        socket->abort();
        return;
    }
    const QStringList files = socket->property(kOfferedFilesProperty).toStringList();
    socket->setProperty(kOfferedFilesProperty, QVariant());
    setStep(socket, HandOverStep::Taken);
    if (!files.isEmpty()) {
        LogBuilder(Logger::Info) << "[OSOpen] Primary instance received OS/IPC open request for files: "
                                 << joined(files).toStdString();
        window->openHandedOverFiles(files, socket, [socket] { answerTaken(socket); });
    } else {
        LogBuilder(Logger::Warning) << "[SingleInstance] No files received via IPC";
        answerTaken(socket);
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
    // Nothing after the go is read: the launch sends nothing more, and no byte of it is taken
    // for a new list.
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, window]() {
        if (stepOf(socket) == HandOverStep::Reading) offerReceivedFiles(socket);
        if (stepOf(socket) == HandOverStep::Offered && socket->bytesAvailable() > 0) takeOfferedFiles(socket, window);
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket]() {
        if (stepOf(socket) == HandOverStep::Offered) {
            LogBuilder(Logger::Info) << "[SingleInstance] Dropped the files offered: the connection ended before the "
                                        "launch said go. files="
                                     << joined(socket->property(kOfferedFilesProperty).toStringList()).toStdString();
        }
        socket->deleteLater();
    });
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

// The close is accepted: no later launch reaches this window, and one whose files were not taken
// yet is let go, to wait for this window to end and open them itself.
void stopTakingHandOvers(QLocalServer* server) {
    server->close();
    int dropped = 0;
    for (QLocalSocket* socket : server->findChildren<QLocalSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (stepOf(socket) == HandOverStep::Answered) continue;
        socket->abort();
        ++dropped;
    }
    LogBuilder(Logger::Info) << "[SingleInstance] The window is closing: no more hand-overs; launches left unanswered="
                             << dropped;
}

// True when SIGINT or SIGTERM came within ms (left for takeInterruption).
bool interruptedWithin(int ms) {
    pollfd signalPipe{interruptionDescriptor(), POLLIN, 0};
    if (signalPipe.fd < 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return false;
    }
    int ready = 0;
    do {
        ready = ::poll(&signalPipe, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

enum class Reply { Taken, Dropped, Interrupted, TimedOut };

// Sends the list and waits for the window's answers. Its offer is answered go only while the
// launch still waits (no signal, the deadline not passed); otherwise the launch gives up, and its
// ended connection withdraws the list. From the go on the files are the window's: only their
// listing (Taken) or a dropped connection ends the wait, and a signal waits in its pipe for the
// caller.
Reply sendAndAwaitAnswer(QLocalSocket& socket, const QStringList& files, const QDeadlineTimer& deadline) {
    QDataStream out(&socket);
    out.setVersion(QDataStream::Qt_5_6);
    out << files;
    socket.flush();
    LogBuilder(Logger::Info) << "[SingleInstance] Sent the files; waiting for the running window to offer to take them";
    bool saidGo = false;
    for (;;) {
        if (socket.bytesToWrite() == 0 && socket.bytesAvailable() > 0) {
            char answer = 0;
            socket.getChar(&answer);
            if (answer == kSingleInstanceTakenReply) return Reply::Taken;
            if (answer != kSingleInstanceOffer || saidGo) return Reply::Dropped;
            if (interruptedWithin(0)) return Reply::Interrupted;
            if (deadline.hasExpired()) return Reply::TimedOut;
            socket.putChar(kSingleInstanceGo);
            socket.flush();
            saidGo = true;
            LogBuilder(Logger::Info)
                << "[SingleInstance] The running window took the files; waiting for it to list them";
            continue;
        }
        if (socket.state() != QLocalSocket::ConnectedState) return Reply::Dropped;
        if (!saidGo && interruptedWithin(0)) return Reply::Interrupted;
        if (!saidGo && deadline.hasExpired()) return Reply::TimedOut;
        if (socket.bytesToWrite() > 0) {
            socket.waitForBytesWritten(kRetryMs);
        } else {
            socket.waitForReadyRead(kRetryMs);
        }
    }
}

// kWaitForRunningWindowMs, or the shorter wait the test suite asks for.
int waitForRunningWindowMs() {
    const int asked = qEnvironmentVariableIntValue("QUORVEX_TEST_HAND_OVER_WAIT_MS");
    return asked > 0 && asked < kWaitForRunningWindowMs ? asked : kWaitForRunningWindowMs;
}

void collectOpenEvents(QStringList& filesToOpen) {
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

QString singleInstanceLockPath() { return singleInstanceSocketPath() + QStringLiteral(".lock"); }

HandOverOutcome handOverToRunningInstance(QLocalSocket& socket, SingleInstanceLock& lock,
                                          QStringList& filesToOpen, QString& whyNotTaken) {
    const QString path = singleInstanceSocketPath();
    const int waitMs = waitForRunningWindowMs();
    const QDeadlineTimer deadline(waitMs);
    bool collected = false;
    bool waiting = false;
    // A window that listens and still drops the list twice refuses it (it never closes between).
    int droppedWhileListening = 0;
    for (;;) {
        socket.connectToServer(path, QIODevice::ReadWrite);
        if (socket.waitForConnected(kConnectTimeoutMs)) {
            if (!collected) {
                collectOpenEvents(filesToOpen);
                collected = true;
            }
            const Reply reply = sendAndAwaitAnswer(socket, filesToOpen, deadline);
            socket.abort();
            if (reply == Reply::Taken) {
                LogBuilder(Logger::Info) << "[OSOpen] Secondary instance sent files to primary and will exit. files="
                                         << joined(filesToOpen).toStdString();
                return HandOverOutcome::HandedOver;
            }
            if (reply == Reply::Dropped && ++droppedWhileListening >= 2) {
                whyNotTaken = QStringLiteral("the running window refused the files");
                return HandOverOutcome::NotTaken;
            }
            if (reply == Reply::Dropped) {
                LogBuilder(Logger::Info) << "[SingleInstance] The running window did not take the files (it is closing)";
            }
        } else {
            socket.abort();
            droppedWhileListening = 0;
            if (lock.tryTake()) return HandOverOutcome::BecomePrimary;
        }
        if (!waiting) {
            LogBuilder(Logger::Info) << "[SingleInstance] Waiting for the running window to end or to take the files";
            waiting = true;
        }
        if (interruptedWithin(0)) {
            whyNotTaken = takeInterruption() + QStringLiteral(" while waiting for the running window");
            return HandOverOutcome::NotTaken;
        }
        if (deadline.hasExpired()) {
            whyNotTaken = QStringLiteral("the running window neither took the files nor ended within %1 s")
                              .arg(waitMs / 1000.0);
            return HandOverOutcome::NotTaken;
        }
        interruptedWithin(kRetryMs);
    }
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
    QObject::connect(window, &ui::MainWindow::closeAccepted, &server,
                     [&server]() { stopTakingHandOvers(&server); });
}

}  // namespace quorvex::app
