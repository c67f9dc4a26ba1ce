// Drives a modal dialog from inside its own exec(): the step runs once the dialog is the
// active modal widget, and exec's result is returned.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

namespace quorvex::test {

inline int execThen(QDialog& dialog, const std::function<void(QDialog&)>& step) {
    QTimer::singleShot(0, &dialog, [&dialog, step] {
        if (QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }, 5000))
            step(dialog);
        // Whatever the step did, the dialog must not outlive the test's wait.
        if (dialog.isVisible()) QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(-1); });
    });
    return dialog.exec();
}

// For a modal dialog that the code under test creates and runs itself: the step runs on the
// first dialog that becomes the active modal widget after this call.
inline void whenModalShown(const std::function<void(QDialog&)>& step) {
    QTimer::singleShot(0, [step] {
        QDialog* dialog = nullptr;
        if (QTest::qWaitFor(
                [&] {
                    dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                },
                5000)) {
            step(*dialog);
            // Whatever the step did, the dialog must not outlive the test's wait.
            if (dialog->isVisible())
                QTimer::singleShot(5000, dialog, [dialog] { dialog->done(-1); });
        }
    });
}

}  // namespace quorvex::test
