// A real preset store in a temporary folder, records to fill it with, and a plain host window
// for the presets drawer.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "core/settings/preset_store.h"
#include "tests/support/temp_dir.h"

// Failures print texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace quorvex::test {

inline quorvex::core::PresetRecord presetRecord(const std::string& id, const std::string& name,
                                                uint64_t modifiedAtMs,
                                                quorvex::core::VadoSettings settings = {}) {
    quorvex::core::PresetRecord record;
    record.id = id;
    record.name = name;
    record.createdAtMs = modifiedAtMs;
    record.modifiedAtMs = modifiedAtMs;
    record.settings = settings;
    return record;
}

// Settings whose summary reads "+0.50 EV · -10 · 5600K · -1.5 · 12 · 0", 1920 × 1080 Fill,
// Horizontal 1.33.
inline quorvex::core::VadoSettings sampleSettings() {
    quorvex::core::VadoSettings s;
    s.exposureCompensation = 0.5f;
    s.lightness = -10;
    s.wb = 5600;
    s.tint = -1.5f;
    s.contrast = 12.4f;
    s.saturation = 0.0f;
    s.outputWidth = 1920;
    s.outputHeight = 1080;
    s.fitRule = 1;
    s.anamorphicDirection = 2;
    s.anamorphicSqueezeFactor = 1.33f;
    return s;
}

// A loaded store in its own folder (optionally a subfolder of that name).
class StoreFolder {
public:
    explicit StoreFolder(const std::string& subfolder = {})
        : path(subfolder.empty() ? dir.path() : dir / subfolder), store(path.string()) {
        EXPECT_TRUE(store.load().ok);
    }

    void add(const quorvex::core::PresetRecord& record) {
        const quorvex::core::PresetStoreResult result = store.upsert(record);
        EXPECT_TRUE(result.ok) << result.error;
    }
    // What a fresh store reads back from the folder.
    std::vector<quorvex::core::PresetRecord> reloaded() const {
        quorvex::core::PresetStore fresh(path.string());
        EXPECT_TRUE(fresh.load().ok);
        return fresh.records();
    }

    TempDir dir;
    std::filesystem::path path;
    quorvex::core::PresetStore store;
};

// A plain top-level window standing in for the main window; counts the presses it receives.
class HostWindow : public QWidget {
public:
    explicit HostWindow(QSize size = QSize(1000, 640)) {
        setObjectName(QStringLiteral("themedEmptyWindow"));
        setAttribute(Qt::WA_StyledBackground);
        setGeometry(QRect(QPoint(60, 40), size));
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

template <typename T>
T* named(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Waits up to 3 s for a condition; false when it never held.
template <typename Condition>
bool eventually(Condition condition) {
    return QTest::qWaitFor(condition, 3000);
}

// Shows the window and waits until the window system has it.
inline void showAndWait(QWidget* window) {
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
}

// Waits for the drawer to finish (slide-out done); returns its result, or -1 when it did not.
inline int waitFinished(QSignalSpy& finished) {
    if (finished.isEmpty() && !finished.wait(3000)) return -1;
    return finished.takeFirst().at(0).toInt();
}

// Runs step on the next confirm dialog that is shown as the active modal widget, from the event
// loop of its exec. Polls rather than waits, so a step may click the dialog and set up the
// answer of a dialog that follows it. Gives up after 5 s.
inline void answerNextConfirm(std::function<void(quorvex::app::ui::ConfirmDialog&)> step) {
    auto* poll = new QTimer(qApp);
    auto* deadline = new QTimer(poll);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, poll, &QObject::deleteLater);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto* dialog =
            qobject_cast<quorvex::app::ui::ConfirmDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        step(*dialog);
    });
    poll->start(10);
    deadline->start(5000);
}

// While alive, any confirm dialog that is shown fails the test and is cancelled, so a question
// that should not come cannot block the test.
class NoQuestionExpected {
public:
    NoQuestionExpected() {
        QObject::connect(&poll_, &QTimer::timeout, [] {
            auto* dialog =
                qobject_cast<quorvex::app::ui::ConfirmDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            ADD_FAILURE() << "unexpected question: " << dialog->windowTitle().toStdString();
            dialog->reject();
        });
        poll_.start(10);
    }

private:
    QTimer poll_;
};

inline void clickButton(QWidget* root, const char* name) {
    QPushButton* button = named<QPushButton>(root, name);
    if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
}

// Makes every write of the store fail: its temporary file's name is taken by a folder.
inline void blockStoreWrites(const StoreFolder& folder) {
    std::filesystem::create_directories(folder.path / "presets.json.tmp");
}

}  // namespace quorvex::test
