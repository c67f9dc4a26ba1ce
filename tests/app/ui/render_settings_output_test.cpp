// The render-settings dialog's export root (browse, write test, error marks) and its per-clip
// output file names (extension, typed names, checks).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/export/output_naming.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/render_settings_test_support.h"

using quorvex::app::ContainerType;
using quorvex::app::RenderTaskDraft;
using quorvex::app::ui::RenderSettingsAction;
using quorvex::app::ui::RenderSettingsDialog;
using quorvex::test::childNamed;
using quorvex::test::execThen;
using quorvex::test::IsolatedSettings;
using quorvex::test::makeDraft;
using quorvex::test::makeDrafts;
using quorvex::test::TempDir;

namespace {

// The default name of the drafts the tests make: frames 0-47 at 24 fps recorded and exported.
const QString kDefaultStem = QStringLiteral("A001_C002_f0-47_24fps_24fps");

// A dialog over clips with a writable export root.
struct Fixture {
    // Sets a usable root after the dialog is built, so a refused press in the name tests comes
    // from the name and not from the root. Tests about the root overwrite it.
    explicit Fixture(std::vector<RenderTaskDraft> drafts) : dialog(std::move(drafts), true) {
        root()->setText(QString::fromStdString(folder.path().string()));
    }
    QLineEdit* root() { return childNamed<QLineEdit>(dialog, "outputRootEdit"); }
    QLineEdit* name() { return childNamed<QLineEdit>(dialog, "filenameCardEdit"); }
    QPushButton* button(const char* objectName) {
        return childNamed<QPushButton>(dialog, objectName);
    }
    QListWidget* clips() { return childNamed<QListWidget>(dialog, "clipsTable"); }
    // Types into the name field as a user would, then leaves it.
    void typeName(const QString& text, bool finish = true) {
        // With the old text selected, the first key replaces it; otherwise the new name would be
        // added to the default one.
        name()->selectAll();
        // Typing an empty string sends no keys, so clearing the field needs a Delete on the
        // selection.
        if (text.isEmpty()) {
            QTest::keyClick(name(), Qt::Key_Delete);
        } else {
            QTest::keyClicks(name(), text);
        }
        // Without Return the text stays in the field uncommitted, which lets a test check what
        // else commits it.
        if (finish) QTest::keyClick(name(), Qt::Key_Return);
    }
    // The order of these members matters. They are built from top to bottom, so the settings are
    // isolated before the dialog reads them, and destroyed from bottom to top, so the dialog is
    // gone before its folder is.
    IsolatedSettings settings;
    TempDir folder;
    RenderSettingsDialog dialog;
};

TEST(RenderSettingsNames, TypedNamesTakeTheContainersExtension) {
    IsolatedSettings settings;
    RenderSettingsDialog dialog({makeDraft("A001_C002.qvxc")}, true);
    // What follows the last dot is replaced: "a.b.c" becomes "a.b.mp4". A dot at the very start
    // does not begin an extension, so ".hidden" keeps its whole name, a dot at the end is not
    // doubled, and an empty name stays empty instead of turning into ".mp4".
    const struct {
        const char* typed;
        const char* mp4;
        const char* mov;
    } cases[] = {
        {"clip.MOV", "clip.mp4", "clip.mov"}, {".hidden", ".hidden.mp4", ".hidden.mov"},
        {"a.b.c", "a.b.mp4", "a.b.mov"},      {"name.", "name.mp4", "name.mov"},
        {"plain", "plain.mp4", "plain.mov"},  {"", "", ""},
    };
    auto* container = childNamed<QComboBox>(dialog, "containerCombo");
    for (const auto& c : cases) {
        // Row 0 is MP4 and row 1 is MOV. The box is set back each time because the previous case
        // left it on MOV.
        container->setCurrentIndex(0);
        EXPECT_EQ(dialog.replaceFilenameExtension(QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.mp4));
        container->setCurrentIndex(1);
        EXPECT_EQ(dialog.replaceFilenameExtension(QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.mov));
    }
}

TEST(RenderSettingsNames, DefaultAndTypedNamesFollowTheContainer) {
    Fixture f({makeDraft("A001_C002.qvxc")});
    EXPECT_EQ(f.name()->text(), kDefaultStem + ".mp4");
    // The placeholder carries the default name too, so it can still be read when the field is
    // empty.
    EXPECT_EQ(f.name()->placeholderText(), kDefaultStem + ".mp4");
    EXPECT_FALSE(childNamed<QLabel>(f.dialog, "filenameHint")->isHidden());

    childNamed<QComboBox>(f.dialog, "containerCombo")->setCurrentIndex(1);
    EXPECT_EQ(f.name()->text(), kDefaultStem + ".mov");

    f.typeName(QStringLiteral("My Clip"));
    EXPECT_EQ(f.name()->text(), QStringLiteral("My Clip.mov"));
    // The draft stores the name with its extension, and useOutputName tells a typed name from a
    // default one.
    EXPECT_EQ(f.dialog.drafts()[0].outputName, "My Clip.mov");
    EXPECT_TRUE(f.dialog.drafts()[0].useOutputName);
    childNamed<QComboBox>(f.dialog, "containerCombo")->setCurrentIndex(0);
    EXPECT_EQ(f.name()->text(), QStringLiteral("My Clip.mp4"));

    // The default typed back, or a cleared field, is no name of the user's.
    for (const QString& back : {kDefaultStem + ".mp4", QString()}) {
        // Typing another name first sets useOutputName, so the false expected below shows that it
        // was taken back.
        f.typeName(QStringLiteral("Other"));
        f.typeName(back);
        // outputName is still filled with the default when useOutputName is false, so the name
        // alone does not show whether the user chose it.
        EXPECT_EQ(f.dialog.drafts()[0].outputName, (kDefaultStem + ".mp4").toStdString());
        EXPECT_FALSE(f.dialog.drafts()[0].useOutputName);
    }
}

TEST(RenderSettingsNames, SwitchingClipsCommitsTheTypedName) {
    std::vector<RenderTaskDraft> drafts = makeDrafts(3);
    Fixture f(std::move(drafts));
    f.clips()->setCurrentRow(1);
    EXPECT_EQ(f.name()->text(), QStringLiteral("A001_C002_f0-47_24fps_24fps.mp4"));
    // No Return is sent, which leaves the change of row below as the one thing that can commit the
    // name.
    f.typeName(QStringLiteral("Second Take"), false);
    f.clips()->setCurrentRow(2);

    EXPECT_EQ(f.dialog.drafts()[1].outputName, "Second Take.mp4");
    EXPECT_TRUE(f.dialog.drafts()[1].useOutputName);
    EXPECT_EQ(f.name()->text(), QStringLiteral("A001_C003_f0-47_24fps_24fps.mp4"));
    // The row's widget and its list item each have a tooltip, and both have to follow the new
    // name.
    QWidget* second = f.clips()->itemWidget(f.clips()->item(1));
    EXPECT_EQ(second->toolTip(), QStringLiteral("Output: Second Take.mp4"));
    EXPECT_EQ(f.clips()->item(1)->toolTip(), QStringLiteral("Output: Second Take.mp4"));
    // The selectedClip mark has to leave the old row as well as reach the new one.
    EXPECT_FALSE(second->property("selectedClip").toBool());
    EXPECT_TRUE(f.clips()->itemWidget(f.clips()->item(2))->property("selectedClip").toBool());

    f.clips()->setCurrentRow(1);
    EXPECT_EQ(f.name()->text(), QStringLiteral("Second Take.mp4"));

    // Accepting must not disturb what was stored: the typed name stays with the second clip, and
    // the other two keep their defaults with useOutputName false.
    f.button("addToQueueButton")->click();
    ASSERT_EQ(f.dialog.selectedAction(), RenderSettingsAction::AddToQueue);
    const std::vector<std::string> names = {"A001_C001_f0-47_24fps_24fps.mp4", "Second Take.mp4",
                                            "A001_C003_f0-47_24fps_24fps.mp4"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(f.dialog.drafts()[i].outputName, names[i]);
        EXPECT_EQ(f.dialog.drafts()[i].useOutputName, i == 1);
    }
}

// A name the shown clip refuses is checked again when another clip is shown: nothing is accepted
// while any clip's name is bad, and the first bad clip comes back into view with the error.
TEST(RenderSettingsNames, EveryClipsNameIsCheckedBeforeAnythingIsAccepted) {
    // Both buttons have to run the same check over the whole list, so the second press is tried
    // with each of them.
    for (const char* pressed : {"addToQueueButton", "exportNowButton"}) {
        SCOPED_TRACE(pressed);
        Fixture f(makeDrafts(3));
        // 300 characters are well over the 229 allowed before the extension.
        const QString tooLong(300, QLatin1Char('a'));
        f.typeName(tooLong, false);
        f.button("exportNowButton")->click();
        EXPECT_EQ(f.dialog.selectedAction(), RenderSettingsAction::None);

        // The second clip's name is good, so a check of just the visible field would let this
        // press through.
        f.clips()->setCurrentRow(1);
        f.button(pressed)->click();
        auto* error = childNamed<QLabel>(f.dialog, "filenameError");
        EXPECT_EQ(f.dialog.selectedAction(), RenderSettingsAction::None);
        // The result is compared as well as the action, since the dialog must neither record an
        // action nor close.
        EXPECT_NE(f.dialog.result(), QDialog::Accepted);
        EXPECT_EQ(f.clips()->currentRow(), 0);
        EXPECT_TRUE(f.clips()->itemWidget(f.clips()->item(0))->property("selectedClip").toBool());
        // The refused name comes back in full, with the extension that was put on when the clip
        // was left; it is neither cut short nor replaced by the default.
        EXPECT_EQ(f.name()->text().toStdString(), (tooLong + QStringLiteral(".mp4")).toStdString());
        EXPECT_FALSE(error->isHidden());
        EXPECT_TRUE(f.name()->property("filenameError").toBool());
        EXPECT_TRUE(f.button(pressed)->property("pathError").toBool());

        // Mended, every clip goes through with its own name.
        f.typeName(QStringLiteral("First Take"));
        // The same button still works after a refusal, so its error mark does not block it.
        f.button(pressed)->click();
        EXPECT_NE(f.dialog.selectedAction(), RenderSettingsAction::None);
        ASSERT_EQ(f.dialog.drafts().size(), 3u);
        EXPECT_EQ(f.dialog.drafts()[0].outputName, "First Take.mp4");
        EXPECT_EQ(f.dialog.drafts()[1].outputName, "A001_C002_f0-47_24fps_24fps.mp4");
    }
}

// A clip's own name can be too long for what the export adds to it: its default name is refused
// like a typed one, also while another clip is shown, until a shorter name is typed.
TEST(RenderSettingsNames, DefaultNamesTooLongForTheExportAreRefused) {
    // The default name adds "_f0-47_24fps_24fps", 18 characters, to the clip's name: 225 + 18 =
    // 243, over the limit of 229. With ".mp4" that is 247 bytes, which would fit in a 255-byte
    // file name on its own but not with what the export adds.
    Fixture f({makeDraft(std::string(225, 'c') + ".qvxc"), makeDraft("A001_C002.qvxc")});
    // Shows the good clip, so that the refusal has to come from the one out of view.
    f.clips()->setCurrentRow(1);
    f.button("exportNowButton")->click();
    EXPECT_EQ(f.dialog.selectedAction(), RenderSettingsAction::None);
    EXPECT_EQ(f.clips()->currentRow(), 0);
    EXPECT_FALSE(childNamed<QLabel>(f.dialog, "filenameError")->isHidden());

    f.typeName(QStringLiteral("Take One"));
    f.button("exportNowButton")->click();
    EXPECT_EQ(f.dialog.selectedAction(), RenderSettingsAction::ExportNow);
    EXPECT_EQ(f.dialog.drafts()[0].outputName, "Take One.mp4");
}

struct NameCase {
    const char* name;
    QString text;
    bool valid;
};

// Checks one name in a fresh dialog. The text is set directly and the button pressed at once, so
// the name is judged without having been committed by Return or a change of clip.
void expectNameCheck(const NameCase& c) {
    Fixture f({makeDraft("A001_C002.qvxc")});
    f.name()->setText(c.text);
    f.button("exportNowButton")->click();
    auto* error = childNamed<QLabel>(f.dialog, "filenameError");
    // A dialog that was never closed also reports Rejected, so for a bad name this means that the
    // press did not accept it; the action is checked next to it.
    EXPECT_EQ(f.dialog.result(), c.valid ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(f.dialog.selectedAction(),
              c.valid ? RenderSettingsAction::ExportNow : RenderSettingsAction::None);
    // A refusal has to show in three places together: the message, the mark on the field and the
    // mark on the pressed button.
    EXPECT_EQ(error->isHidden(), c.valid);
    EXPECT_EQ(f.name()->property("filenameError").toBool(), !c.valid);
    EXPECT_EQ(f.button("exportNowButton")->property("pathError").toBool(), !c.valid);
    if (!c.valid) {
        EXPECT_EQ(error->text().toStdString(),
                  "Invalid file name. Avoid these characters: / \\ : * ? \" < > |. It cannot be \".\" or "
                  "\"..\" and, as the export adds a timestamp, must be 229 characters or fewer before the "
                  "extension.");
    }
}

std::vector<NameCase> nameCases() {
    // The limit counts UTF-8 bytes, not characters: 114 two-byte letters take 228 bytes and pass,
    // while 115 take 230 and fail. An extension already typed is left out of the count, so 229
    // letters plus ".mp4" pass. Empty and blank text are valid, as a cleared field falls back to
    // the default name.
    std::vector<NameCase> cases = {
        // An MP4's name leaves 26 of the 255 bytes for the timestamp (17), a "_g<n>" suffix (5)
        // and ".mp4".
        {"bytes_229", QString(229, QLatin1Char('a')), true},
        {"bytes_229_with_extension", QString(229, QLatin1Char('a')) + QStringLiteral(".mp4"), true},
        {"bytes_230", QString(230, QLatin1Char('a')), false},
        {"bytes_255", QString(255, QLatin1Char('a')), false},
        {"two_byte_115", QString(115, QChar(0x00E9)), false},
        {"two_byte_114", QString(114, QChar(0x00E9)), true},
        {"dot", QStringLiteral("."), false},
        {"dot_dot", QStringLiteral(".."), false},
        {"empty", QString(), true},
        {"blank", QStringLiteral("   "), true},
        {"spaces_inside", QStringLiteral("My Clip"), true},
    };
    // Paired by position with the characters in forbidden, nine of each. A character added there
    // needs a name here, or the loop reads past the end of this array.
    const char* names[] = {"slash", "backslash", "colon",   "star", "question",
                           "quote", "less",      "greater", "bar"};
    const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // Each character sits between two letters, giving text such as "a/b". The test that types
    // these names picks them out by that length of three.
    for (int i = 0; i < forbidden.size(); ++i)
        cases.push_back(
            {names[i], QStringLiteral("a") + forbidden[i] + QStringLiteral("b"), false});
    return cases;
}

TEST(RenderSettingsNames, InvalidNamesKeepTheDialogOpen) {
    for (const NameCase& c : nameCases()) {
        SCOPED_TRACE(c.name);
        expectNameCheck(c);
    }
}

// Typed and left with Return, as a user does: a name the checks refuse stays as typed (with the
// container's extension put on) and is refused; nothing is replaced silently.
TEST(RenderSettingsNames, ForbiddenCharactersAreRefusedAlsoAfterLeavingTheField) {
    for (const NameCase& c : nameCases()) {
        // Length three alone would also match the blank case, which is three spaces, but that one
        // is valid and already skipped. The other refused names have 1, 2, 115, 230 or 255
        // characters.
        if (c.valid || c.text.size() != 3) continue;  // the nine forbidden characters
        SCOPED_TRACE(c.name);
        Fixture f({makeDraft("A001_C002.qvxc")});
        f.typeName(c.text);
        // For "a/b" the field must read "a/b.mp4": leaving it adds the extension but does not
        // strip the forbidden character or bring back the default.
        EXPECT_EQ(f.name()->text().toStdString(), (c.text + QStringLiteral(".mp4")).toStdString());
        f.button("addToQueueButton")->click();
        EXPECT_EQ(f.dialog.result(), QDialog::Rejected);
        EXPECT_EQ(f.dialog.selectedAction(), RenderSettingsAction::None);
        EXPECT_FALSE(childNamed<QLabel>(f.dialog, "filenameError")->isHidden());
        EXPECT_TRUE(f.name()->property("filenameError").toBool());
    }
    // Nor when another clip is chosen before the button is pressed.
    Fixture f(makeDrafts(2));
    f.typeName(QStringLiteral("a/b"));
    // Leaving the clip commits its bad name, and the press must then return to row 0 instead of
    // accepting on the strength of the second clip.
    f.clips()->setCurrentRow(1);
    f.button("exportNowButton")->click();
    EXPECT_EQ(f.dialog.selectedAction(), RenderSettingsAction::None);
    EXPECT_EQ(f.clips()->currentRow(), 0);
    EXPECT_EQ(f.name()->text().toStdString(), "a/b.mp4");
}

// The path is a function because each check makes its own scratch folder, so the full path is not
// known when the table is written.
struct RootCase {
    const char* name;
    std::function<QString(const TempDir&)> path;
    const char* error;  // empty: valid
};

QString inFolder(const TempDir& folder, const char* name) {
    return QString::fromStdString((folder / name).string());
}

// Builds a folder holding one example of each kind of path, enters the case's path as the root,
// presses Add to Queue and compares the marks with the expected error. It then looks for leftover
// test files and checks that an edit clears the marks.
void expectRootCheck(const RootCase& c) {
    Fixture f({makeDraft("A001_C002.qvxc")});
    TempDir scratch;
    scratch.writeFile("file.txt", "x");
    // Mode 0555 lets this folder be listed and entered but not written to, so it passes as an
    // existing folder and fails at the write test.
    std::filesystem::create_directory(scratch / "locked");
    ::chmod((scratch / "locked").c_str(), 0555);
    std::filesystem::create_directory(scratch / "open");
    f.root()->setText(c.path(scratch));

    f.button("addToQueueButton")->click();
    auto* error = childNamed<QLabel>(f.dialog, "outputRootError");
    // An empty error text stands for a valid root, and the expectations below follow from this one
    // flag.
    const bool valid = QString::fromUtf8(c.error).isEmpty();
    EXPECT_EQ(f.dialog.result(), valid ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(error->isHidden(), valid);
    EXPECT_EQ(f.root()->property("pathError").toBool(), !valid);
    EXPECT_EQ(f.button("addToQueueButton")->property("pathError").toBool(), !valid);
    // A failed press marks the button that was pressed and leaves the other one alone.
    EXPECT_FALSE(f.button("exportNowButton")->property("pathError").toBool());
    if (!valid) {
        EXPECT_EQ(error->text().toStdString(), c.error);
    }
    // The write test leaves nothing behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".quorvex-write-", 0), std::string::npos)
            << entry.path();

    // Editing the root removes the marks.
    f.root()->setText(f.root()->text() + QStringLiteral("x"));
    // The marks go as soon as the text changes, before the new path is checked: "locked" with an
    // "x" added does not exist, yet no error shows until a button is pressed.
    EXPECT_TRUE(error->isHidden());
    EXPECT_FALSE(f.button("addToQueueButton")->property("pathError").toBool());
}

// Each refused root says what is wrong with it.
TEST(RenderSettingsOutput, OnlyAWritableFolderPasses) {
    // Spaces around a path are ignored. An empty root counts as not found instead of standing for
    // the current directory, and "/proc" is an existing folder in which ordinary files cannot be
    // created, so it gets the same message as the locked one.
    const RootCase cases[] = {
        {"writable", [](const TempDir& d) { return inFolder(d, "open"); }, ""},
        {"writable padded",
         [](const TempDir& d) { return QStringLiteral(" %1 ").arg(inFolder(d, "open")); }, ""},
        {"file", [](const TempDir& d) { return inFolder(d, "file.txt"); }, "Not a folder"},
        {"missing", [](const TempDir& d) { return inFolder(d, "missing"); }, "Path not found"},
        {"no write permission", [](const TempDir& d) { return inFolder(d, "locked"); },
         "Folder is not writable"},
        {"proc", [](const TempDir&) { return QStringLiteral("/proc"); }, "Folder is not writable"},
        {"empty", [](const TempDir&) { return QString(); }, "Path not found"},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectRootCheck(c);
    }
}

TEST(RenderSettingsOutput, ExportNowKeepsItsMarkUntilTheRootChanges) {
    Fixture f({makeDraft("A001_C002.qvxc")});
    // The root is good here, so the mark on the button comes from the colon in the name.
    f.name()->setText(QStringLiteral("a:b"));
    QPushButton* exportNow = f.button("exportNowButton");
    exportNow->click();
    EXPECT_TRUE(exportNow->property("pathError").toBool());

    // Correcting the name clears the field's own error at once, but the button keeps its mark,
    // which is tied to edits of the root.
    f.name()->setText(QStringLiteral("ab"));
    EXPECT_TRUE(childNamed<QLabel>(f.dialog, "filenameError")->isHidden());
    EXPECT_FALSE(f.name()->property("filenameError").toBool());
    EXPECT_TRUE(exportNow->property("pathError").toBool());

    // A trailing slash changes the text and still names the same folder, so the mark is removed
    // and the export that follows can succeed.
    f.root()->setText(f.root()->text() + QStringLiteral("/"));
    EXPECT_FALSE(exportNow->property("pathError").toBool());
    exportNow->click();
    EXPECT_EQ(f.dialog.selectedAction(), RenderSettingsAction::ExportNow);
    EXPECT_EQ(f.dialog.drafts()[0].outputName, "ab.mp4");
}

TEST(RenderSettingsOutput, BrowseStartsAtTheRootAndPutsTheChoiceIntoIt) {
    Fixture f({makeDraft("A001_C002.qvxc")});
    const TempDir chosen;
    const QString start = f.root()->text();
    QString shownFirst;
    QString title;
    // Scheduled before the click, because the click does not return until the chooser closes; the
    // timer fires inside the chooser's own event loop. The locals captured by reference stay alive
    // for that whole time.
    QTimer::singleShot(0, &f.dialog, [&] {
        QFileDialog* chooser = nullptr;
        // The chooser may not be up when the timer fires, so this polls until the active modal
        // widget is a QFileDialog.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return chooser != nullptr;
        }));
        // The starting folder and title are read before the directory is changed below, or the
        // first check would see the chosen folder.
        shownFirst = chooser->directory().absolutePath();
        title = chooser->windowTitle();
        // accept is protected in QFileDialog, so it is called by name through the meta-object
        // system after the folder is set.
        chooser->setDirectory(QString::fromStdString(chosen.path().string()));
        // The chooser's own accept picks the folder it shows.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    f.button("browseButton")->click();
    EXPECT_EQ(title, QStringLiteral("Choose Export Folder"));
    // Canonical paths are compared so that a temporary folder reached through a symbolic link
    // still matches.
    EXPECT_EQ(QDir(shownFirst).canonicalPath(), QDir(start).canonicalPath());
    EXPECT_EQ(QDir(f.root()->text()).canonicalPath(),
              QDir(QString::fromStdString(chosen.path().string())).canonicalPath());
}

}  // namespace
