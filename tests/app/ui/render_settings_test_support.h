// Drafts and widget lookups shared by the render-settings dialog tests.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/export/render_task_draft.h"
#include "tests/app/ui/isolated_settings.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {

// A draft of a clip of width x height recorded and exported at fps, frames 0..47.
inline app::RenderTaskDraft makeDraft(const std::string& fileName, int width = 1920,
                                      int height = 1080, float fps = 24.0f) {
    app::RenderTaskDraft draft;
    draft.filePath = "/clips/" + fileName;
    draft.fileName = fileName;
    draft.sourceWidth = width;
    draft.sourceHeight = height;
    draft.uiParams.fFPS = fps;
    draft.fps = fps;
    draft.range = {0, 47};
    draft.rangeInitialized = true;
    draft.frameCount = 48;
    return draft;
}

inline std::vector<app::RenderTaskDraft> makeDrafts(int count) {
    std::vector<app::RenderTaskDraft> drafts;
    for (int i = 0; i < count; ++i)
        drafts.push_back(makeDraft("A001_C00" + std::to_string(i + 1) + ".qvxc"));
    return drafts;
}

template <typename T>
T* childNamed(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The texts of a combo's items.
inline QStringList comboTexts(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) texts << combo.itemText(i);
    return texts;
}

// The data of a combo's items (-1 for an item without data).
inline std::vector<int> comboData(const QComboBox& combo) {
    std::vector<int> data;
    for (int i = 0; i < combo.count(); ++i) {
        const QVariant value = combo.itemData(i);
        data.push_back(value.isValid() ? value.toInt() : -1);
    }
    return data;
}

// Which items of a combo can be chosen.
inline std::vector<bool> comboEnabled(const QComboBox& combo) {
    std::vector<bool> enabled;
    const auto* model = qobject_cast<const QStandardItemModel*>(combo.model());
    for (int i = 0; i < combo.count(); ++i)
        enabled.push_back(model == nullptr || model->item(i)->isEnabled());
    return enabled;
}

}  // namespace quorvex::test
