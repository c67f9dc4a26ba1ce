// Shared pieces of the export dialog tests: items, the dialog's widgets by name, its manager and
// the rows.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <string>

#include "app/export/export_item.h"
#include "app/manager/export_manager.h"
#include "app/ui/dialogs/export_dialog.h"

namespace quorvex::test {

// Only the strings are filled in: nothing here creates the clip or the output folder. With
// "a.qvxc" the path becomes "/clips/a.qvxc", and the id stays empty unless the caller passes one.
inline ExportItem exportItem(const std::string& fileName, int formatIndex = 1,
                             const std::string& outputDir = "/tmp/quorvex-export-test",
                             const std::string& id = {}) {
    ExportItem item;
    item.filePath = "/clips/" + fileName;
    item.fileName = fileName;
    item.formatIndex = formatIndex;
    item.outputDir = outputDir;
    item.id = id;
    item.sourceWidth = 4096;
    item.sourceHeight = 2160;
    item.uiParams.fFPS = 24.0f;
    return item;
}

// Names count up from 100, so a count of 3 gives A001_C100.qvxc to A001_C102.qvxc, and a count of
// 0 gives an empty list. The items share one output folder and have empty ids.
inline std::vector<ExportItem> exportItems(int count, int formatIndex = 1) {
    std::vector<ExportItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(exportItem("A001_C" + std::to_string(100 + i) + ".qvxc", formatIndex));
    return items;
}

template <typename T>
T* named(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. A
    // missing widget is therefore recorded as a failure under its name, and null is still
    // returned.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Searches by type alone, through nested children too, and returns null without recording a
// failure.
inline ExportManager* managerOf(ExportDialog& dialog) { return dialog.findChild<ExportManager*>(); }

inline QPushButton* primaryButton(ExportDialog& d) {
    return named<QPushButton>(d, "pushButton_startpause");
}
inline QPushButton* secondaryButton(ExportDialog& d) {
    return named<QPushButton>(d, "pushButton_cancel");
}
inline QListWidget* taskList(ExportDialog& d) { return named<QListWidget>(d, "taskStatusList"); }

inline QWidget* rowWidget(ExportDialog& d, int row) {
    QListWidget* list = taskList(d);
    return list->itemWidget(list->item(row));
}
inline QToolButton* rowChip(ExportDialog& d, int row) {
    return rowWidget(d, row)->findChild<QToolButton*>(QStringLiteral("taskStatusValue"));
}
inline QLabel* rowName(ExportDialog& d, int row) {
    return rowWidget(d, row)->findChild<QLabel*>(QStringLiteral("taskStatusName"));
}
// Reads the state kept in the list item's user role, not the text on the row's chip.
inline QString rowState(ExportDialog& d, int row) {
    return taskList(d)->item(row)->data(Qt::UserRole).toString();
}
inline QString labelText(ExportDialog& d, const char* name) {
    return named<QLabel>(d, name)->text();
}

// The text of a button that changes at run time, without its leading gap.
inline QString shownText(QPushButton* button) { return button->text().trimmed(); }

// QString::trimmed() counts this character as whitespace, so shownText() drops it from a label's
// start.
inline const QString kEmSpace = QString(QChar(0x2003));

}  // namespace quorvex::test
