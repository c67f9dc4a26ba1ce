/*
 * Turns a path into one ShowItems call on the session bus, with opening the enclosing folder as
 * the second choice. RevealFileInFolder checks the path and hands the call, together with a
 * callback, to a RevealChannel. The desktop channel reports success or failure through that
 * callback, and a failure comes back to the same channel's openFolder.
 */
#include "app/ui/platform/reveal_file_in_folder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quorvex::app::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
// A file manager started on demand by the bus may take a while to answer.
constexpr int kCallTimeoutMs = 10000;

class DesktopRevealChannel final : public RevealChannel {
public:
    void send(const QDBusMessage& call, std::function<void(bool)> answered) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // The callback runs inside send here, so the folder is opened before
            // RevealFileInFolder returns.
            answered(false);
            return;
        }
        // The watcher must outlive this function; with qApp as parent it is destroyed with the
        // application if still waiting.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), qApp);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                         [answered = std::move(answered)](QDBusPendingCallWatcher* done) {
                             answered(!done->isError());
                             // Deferred, because the watcher is still emitting finished at this
                             // point.
                             done->deleteLater();
                         });
    }

    void openFolder(const QUrl& folder) override { QDesktopServices::openUrl(folder); }
};

}  // namespace

RevealChannel& desktopRevealChannel() {
    static DesktopRevealChannel channel;
    return channel;
}

void RevealFileInFolder(const QString& path) { RevealFileInFolder(path, desktopRevealChannel()); }

void RevealFileInFolder(const QString& path, RevealChannel& channel) {
    if (path.isEmpty()) return;
    const QFileInfo item(path);
    if (!item.exists()) return;

    const QUrl itemUrl = QUrl::fromLocalFile(item.absoluteFilePath());
    const QUrl folderUrl = QUrl::fromLocalFile(item.absolutePath());
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface,
                                                       QStringLiteral("ShowItems"));
    // The item list and the (empty) start-up notification id.
    call << QStringList{QString::fromUtf8(itemUrl.toEncoded())} << QString();
    // The answer may come after this function has returned, so the folder is captured by value;
    // the channel is held by reference only.
    channel.send(call, [&channel, folderUrl](bool answered) {
        if (!answered) channel.openFolder(folderUrl);
    });
}

}  // namespace quorvex::app::ui
