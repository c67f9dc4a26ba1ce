// Answers the confirm boxes a piece of code opens modally, whenever they come up and however
// deeply nested, and records what each one showed.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/ui/dialogs/confirm_dialog.h"

namespace quorvex::test {

struct SeenBox {
    QString title;
    QString message;  // the label's rich text as shown
    bool cancelVisible = false;
    QString confirmText;
    int confirmWidth = 0;
    bool confirmFixedWidth = false;
};

class ModalBoxWatcher {
public:
    // step runs on each box before it is confirmed.
    explicit ModalBoxWatcher(std::function<void(app::ui::ConfirmDialog&)> step = {})
        : step_(std::move(step)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    const std::vector<SeenBox>& boxes() const { return boxes_; }

private:
    void poll() {
        auto* box = qobject_cast<app::ui::ConfirmDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->property("_seenByWatcher").toBool()) return;
        box->setProperty("_seenByWatcher", true);
        SeenBox seen;
        seen.title = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("label_message")))
            seen.message = label->text();
        if (auto* cancel = box->findChild<QPushButton*>(QStringLiteral("pushButton_cancel")))
            seen.cancelVisible = cancel->isVisible();
        if (auto* confirm = box->findChild<QPushButton*>(QStringLiteral("pushButton_confirm"))) {
            seen.confirmText = confirm->text();
            seen.confirmWidth = confirm->width();
            seen.confirmFixedWidth = confirm->minimumWidth() == confirm->maximumWidth();
        }
        boxes_.push_back(seen);
        if (step_) step_(*box);
        box->done(1);
    }

    std::function<void(app::ui::ConfirmDialog&)> step_;
    std::vector<SeenBox> boxes_;
    QTimer timer_;
};

}  // namespace quorvex::test
