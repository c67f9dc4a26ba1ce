/*
 * Checks how the default export folder is chosen, loaded from settings and saved to them. Expected
 * paths are built from the real home folder, while each settings store is an ini file in its own
 * temporary folder. The default is taken from the desktop's Videos location, which one case
 * redirects by writing the user-dirs file for a limited scope. Loading depends on two keys, the
 * stored path and a flag saying that the user picked it, so the cases vary both together.
 */
#include "app/ui/export_root_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <memory>
#include <optional>

#include "tests/support/temp_dir.h"

using quorvex::app::ui::DefaultExportRootPath;
using quorvex::app::ui::ExportRootPathForFolderName;
using quorvex::app::ui::LoadExportRootPath;
using quorvex::app::ui::SaveUserSelectedExportRootPath;

namespace {

const QString kFolder = QStringLiteral("QUORVEX-Export");

QString home() { return QDir::homePath(); }
QString videosDefault() { return home() + QStringLiteral("/Videos/QUORVEX-Export"); }
QString downloadsRoot() { return home() + QStringLiteral("/Downloads/QUORVEX-Export"); }

// Settings of their own in a fresh ini file, so nothing leaks between cases.
class ScratchSettings {
public:
    ScratchSettings()
        : settings_(QString::fromStdString((dir_ / "settings.ini").string()),
                    QSettings::IniFormat) {}
    QSettings& get() { return settings_; }

private:
    // Must stay declared before settings_: members are built in this order and destroyed in
    // reverse, so the folder exists when the ini path is formed and is still there when QSettings
    // writes pending changes in its destructor.
    quorvex::test::TempDir dir_;
    QSettings settings_;
};

// Points the desktop's Videos folder somewhere for the life of the object (the user-dirs file
// is read on every standard-path query).
class VideosFolder {
public:
    explicit VideosFolder(const QString& value) {
        // QFile does not create missing parent folders, so the open below would fail without this.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text reaches the disk when the local QFile closes at the end of the constructor,
        // before a test makes its next path query.
        file.write(QStringLiteral("XDG_VIDEOS_DIR=\"%1\"\n").arg(value).toUtf8());
    }
    ~VideosFolder() { QFile::remove(path()); }

private:
    static QString path() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/user-dirs.dirs");
    }
};

TEST(ExportRootPaths, FolderNameJoinsTheStandardLocation) {
    EXPECT_EQ(ExportRootPathForFolderName(QStandardPaths::MoviesLocation, kFolder),
              videosDefault());
    EXPECT_EQ(ExportRootPathForFolderName(QStandardPaths::DownloadLocation, kFolder),
              downloadsRoot());
    // An absolute name is the folder itself.
    EXPECT_EQ(ExportRootPathForFolderName(QStandardPaths::MoviesLocation, QStringLiteral("/srv/x")),
              QStringLiteral("/srv/x"));
}

TEST(ExportRootPaths, DefaultIsInVideosUnlessVideosIsTheHomeFolder) {
    EXPECT_EQ(DefaultExportRootPath(), videosDefault());
    {
        // Videos resolves to the home folder itself here, so the default moves to Downloads
        // instead of putting the export folder straight into home.
        VideosFolder videosIsHome(QStringLiteral("$HOME/"));
        EXPECT_EQ(DefaultExportRootPath(), downloadsRoot());
    }
    {
        VideosFolder elsewhere(QStringLiteral("$HOME/Films"));
        EXPECT_EQ(DefaultExportRootPath(), home() + QStringLiteral("/Films/QUORVEX-Export"));
    }
}

// An automatic root is the home folder or the Downloads export root, stored without a true user
// flag; it gives way to the Videos default. Spelling variants such as a trailing "/" or "/." still
// match, but a difference in case does not. Other paths come back exactly as stored, doubled
// slashes included.
TEST(ExportRootPaths, LoadReplacesOnlyOlderAutomaticRoots) {
    struct Case {
        const char* name;
        QString stored;
        // Empty leaves the flag's key out of the store, which is a separate case from a stored
        // false.
        std::optional<bool> userSelected;
        QString expected;
    };
    const Case cases[] = {
        {"nothing stored", QString(), std::nullopt, videosDefault()},
        {"home without the flag", home() + "/", std::nullopt, videosDefault()},
        {"home, flag false", home(), false, videosDefault()},
        {"home picked by the user", home() + "/", true, home() + "/"},
        {"downloads root without the flag", downloadsRoot() + "/.", std::nullopt, videosDefault()},
        {"downloads root picked by the user", downloadsRoot(), true, downloadsRoot()},
        {"other folder without the flag", QStringLiteral("/srv/exports//a/"), std::nullopt,
         QStringLiteral("/srv/exports//a/")},
        {"case differs from home", home().toUpper(), std::nullopt, home().toUpper()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchSettings scratch;
        // A null string means that the key is absent; an empty but non-null one would be written.
        if (!c.stored.isNull()) scratch.get().setValue("lastExportDir", c.stored);
        if (c.userSelected) scratch.get().setValue("lastExportDirUserSelected", *c.userSelected);
        // Starts as true so that the check below proves the loader itself cleared it.
        bool authExpired = true;
        EXPECT_EQ(LoadExportRootPath(scratch.get(), &authExpired), c.expected);
        EXPECT_FALSE(authExpired);
        // The second load passes null, as the output argument is optional, and must give the same
        // path.
        EXPECT_EQ(LoadExportRootPath(scratch.get(), nullptr), c.expected);
        // Loading writes nothing.
        EXPECT_EQ(scratch.get().contains("lastExportDir"), !c.stored.isNull());
    }
}

TEST(ExportRootPaths, SavedChoiceLoadsBackUnchanged) {
    ScratchSettings scratch;
    // Home with a trailing slash would be replaced on loading if the flag were missing, so getting
    // it back shows that the path and the flag were both saved.
    const QString picked = home() + QStringLiteral("/");
    EXPECT_TRUE(SaveUserSelectedExportRootPath(scratch.get(), picked, QByteArray("ignored")));
    EXPECT_EQ(scratch.get().value("lastExportDir").toString(), picked);
    EXPECT_TRUE(scratch.get().value("lastExportDirUserSelected").toBool());
    EXPECT_EQ(LoadExportRootPath(scratch.get(), nullptr), picked);
    // Nothing of the bookmark is kept.
    EXPECT_EQ(scratch.get().allKeys().size(), 2);
}

TEST(ExportRootPaths, SaveReportsASettingsStoreThatCannotBeWritten) {
    quorvex::test::TempDir dir;
    // A folder where the ini file should be: the store cannot be written.
    const auto blocked = dir / "settings.ini";
    std::filesystem::create_directory(blocked);
    // Constructing QSettings does not report the problem, so the failure has to surface through
    // the save's return value.
    QSettings settings(QString::fromStdString(blocked.string()), QSettings::IniFormat);
    EXPECT_FALSE(SaveUserSelectedExportRootPath(settings, QStringLiteral("/srv/x"), {}));
}

}  // namespace
