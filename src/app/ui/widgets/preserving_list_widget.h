// The list of the main window's clips and queue tabs. While the list carries the dynamic
// property "_quorvex_preserve_viewport" = true, requests to scroll a valid row into view are
// ignored, so a bulk change keeps the rows the user is looking at.
#pragma once

#include <QListWidget>

namespace quorvex::app::ui {

class PreservingListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit PreservingListWidget(QWidget* parent = nullptr);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
};

}  // namespace quorvex::app::ui
