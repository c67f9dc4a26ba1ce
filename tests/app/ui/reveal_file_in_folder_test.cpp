/*
 * Checks how a path is revealed in the desktop's file manager without touching a real bus. A
 * recording channel stands in for the real one: it keeps each D-Bus call and each folder opened,
 * and its fixed answer decides whether the fallback is due. The tests follow the three outcomes,
 * which are nothing sent for a path that does not exist, one ShowItems call when it is answered,
 * and the enclosing folder opened when it is not.
 */
#include "app/ui/platform/reveal_file_in_folder.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDir>
#include <QUrl>
#include <filesystem>
#include <vector>

#include "tests/support/temp_dir.h"

using quorvex::app::ui::RevealChannel;
using quorvex::app::ui::RevealFileInFolder;
using quorvex::test::TempDir;

namespace {

// Records what a reveal would send; the file manager answers as told.
class FakeBus : public RevealChannel {
public:
    explicit FakeBus(bool answers) : answers_(answers) {}
    // Answers before returning, so a test can check both lists right after the reveal without
    // running an event loop.
    void send(const QDBusMessage& call, std::function<void(bool)> answered) override {
        calls.push_back(call);
        answered(answers_);
    }
    void openFolder(const QUrl& folder) override { opened.push_back(folder); }

    std::vector<QDBusMessage> calls;
    std::vector<QUrl> opened;

private:
    bool answers_;
};

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

TEST(RevealFileInFolder, EmptyOrMissingPathSendsNothing) {
    TempDir dir;
    // Covers an empty path, a missing file in an existing folder, and a path whose parent folders
    // are missing too.
    for (const QString& path : {QString(), qpath(dir / "gone.qvxc"), qpath(dir / "no/such/dir")}) {
        FakeBus bus(true);
        RevealFileInFolder(path, bus);
        EXPECT_TRUE(bus.calls.empty()) << path.toStdString();
        EXPECT_TRUE(bus.opened.empty()) << path.toStdString();
    }
}

TEST(RevealFileInFolder, AFileIsShownByOneShowItemsCall) {
    TempDir dir;
    // The blank and the number sign are deliberate: an unescaped # would start a URI fragment and
    // cut the file name short.
    const QString file = qpath(dir.writeFile("A001 #1.qvxc", "clip"));
    FakeBus bus(true);
    RevealFileInFolder(file, bus);
    ASSERT_EQ(bus.calls.size(), 1u);
    const QDBusMessage& call = bus.calls.front();
    EXPECT_EQ(call.type(), QDBusMessage::MethodCallMessage);
    EXPECT_EQ(call.service(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(call.path(), QStringLiteral("/org/freedesktop/FileManager1"));
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(call.member(), QStringLiteral("ShowItems"));
    ASSERT_EQ(call.arguments().size(), 2);
    const QStringList uris = call.arguments().at(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    // A proper URI: blanks and the number sign are percent-encoded.
    EXPECT_TRUE(uris.front().startsWith(QStringLiteral("file:///")));
    EXPECT_TRUE(uris.front().endsWith(QStringLiteral("/A001%20%231.qvxc")))
        << uris.front().toStdString();
    EXPECT_EQ(QUrl(uris.front()).toLocalFile(), file);
    EXPECT_EQ(call.arguments().at(1).toString(), QString());
    EXPECT_TRUE(bus.opened.empty());
}

TEST(RevealFileInFolder, WithoutAFileManagerTheEnclosingFolderOpens) {
    TempDir dir;
    std::filesystem::create_directory(dir / "A001_DNG");
    // A folder is treated like a file: its parent opens, not the folder itself.
    const struct {
        std::filesystem::path item;
        std::filesystem::path folder;
    } cases[] = {
        {dir.writeFile("A001.qvxc", "clip"), dir.path()},
        {dir / "A001_DNG", dir.path()},
    };
    for (const auto& c : cases) {
        FakeBus bus(false);
        RevealFileInFolder(qpath(c.item), bus);
        EXPECT_EQ(bus.calls.size(), 1u);
        ASSERT_EQ(bus.opened.size(), 1u);
        // Comparing as QDir keeps differences in spelling, such as a trailing slash, from failing
        // the test.
        EXPECT_EQ(QDir(bus.opened.front().toLocalFile()), QDir(qpath(c.folder)));
    }
}

}  // namespace
