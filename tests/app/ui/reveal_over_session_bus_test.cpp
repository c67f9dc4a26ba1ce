// "Show in Folder" over a real session bus: the program's own channel reaches a stand-in for the
// desktop's file manager on a bus daemon private to this test program. The bus is started before
// the application, since Qt reads the session-bus address once, at its first use of the bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "app/ui/platform/reveal_file_in_folder.h"
#include "tests/support/temp_dir.h"

using quorvex::app::ui::RevealFileInFolder;
using quorvex::test::TempDir;

namespace {

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A dbus-daemon of the test's own that starts no services (a file manager installed on this
// machine must not answer in place of the stand-in). Its socket is in the test's folder: killed,
// the daemon cannot remove it.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const std::filesystem::path config = folder_.writeFile(
            "bus.conf",
            "<busconfig><type>session</type><listen>unix:dir=" + folder_.path().string() +
                "</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy>"
            "</busconfig>\n");
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + qpath(config),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    TempDir folder_;
    QProcess daemon_;
    QString address_;
};

PrivateSessionBus* g_bus = nullptr;

// Answers ShowItems as a freedesktop file manager does, and remembers what it was asked.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) { shown.push_back(uris); }
};

// Catches what the desktop's default handler would open, so no program is started.
class FolderOpenCatcher : public QObject {
    Q_OBJECT

public:
    FolderOpenCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderOpenCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// The file manager's service gets the file's URI; once it has left the bus, the enclosing folder
// opens instead.
TEST(RevealFileInFolderOnTheBus, ReachesTheFileManagerServiceElseOpensTheFolder) {
    ASSERT_NE(g_bus, nullptr);
    ASSERT_FALSE(g_bus->address().isEmpty()) << "dbus-daemon did not start";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    const QString connection = QStringLiteral("fake-file-manager");
    QDBusConnection managerSide = QDBusConnection::connectToBus(g_bus->address(), connection);
    ASSERT_TRUE(managerSide.isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(managerSide.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(managerSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    TempDir dir;
    const QString file = qpath(dir.writeFile("A001 #1.qvxc", "clip"));
    FolderOpenCatcher catcher;
    RevealFileInFolder(file);
    QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 1, 10000);
    ASSERT_EQ(manager.shown.front().size(), 1);
    EXPECT_EQ(QUrl(manager.shown.front().front()).toLocalFile(), file);
    QTest::qWait(200);
    EXPECT_TRUE(catcher.opened.isEmpty());

    managerSide.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(connection);
    RevealFileInFolder(file);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 1, 10000);
    EXPECT_EQ(QDir(catcher.opened.front().toLocalFile()), QDir(qpath(dir.path())));
    EXPECT_EQ(manager.shown.size(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    PrivateSessionBus bus;
    g_bus = &bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "reveal_over_session_bus_test.moc"
