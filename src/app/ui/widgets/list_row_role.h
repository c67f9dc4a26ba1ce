// What the import and queue lists keep on their items and on the list widgets themselves, shared
// by the lists' row widgets, their controller, the export queue panel and the main window.
#pragma once

#include <QListWidgetItem>
#include <QString>
#include <Qt>

namespace quorvex::app::ui {

// Item-data roles of list rows.
struct ListRowRole {
    enum : int {
        ItemId = Qt::UserRole,           // QString
        DisplayName = Qt::UserRole + 1,  // QString; starts with kMissingNamePrefix while missing
        SourcePath = Qt::UserRole + 2,   // QString
        OwnerFlag = Qt::UserRole + 3,    // bool, kept by the main window's own list code
        ActivationSnapshot = Qt::UserRole + 4,  // bool: the two scroll values below are stored
        ActivationScrollY = Qt::UserRole + 5,   // int, vertical scroll value at activation
        ActivationScrollX = Qt::UserRole + 6,   // int, horizontal scroll value at activation
        SourceAvailable = Qt::UserRole + 7,     // bool
        StatusText = Qt::UserRole + 8,          // QString: "File not found" or empty
        UnavailableReason = Qt::UserRole + 9,   // QString; cleared with an invalid value
        Subtitle = Qt::UserRole + 10,           // QString, import rows only
        ItemIdCopy = Qt::UserRole + 11,         // QString
    };
};

// Dynamic properties of the list widgets.
inline constexpr char kSelectionAnchorRowProperty[] = "_quorvex_selection_anchor_row";
inline constexpr char kPreserveViewportProperty[] = "_quorvex_preserve_viewport";
inline constexpr char kWidgetDelegateProperty[] = "_quorvex_widget_delegate";
inline constexpr char kHoverScrollHookedProperty[] = "_quorvex_hover_scroll_hooked";

// Put in front of a row's display name while its source file is missing (case-sensitive).
inline const QString kMissingNamePrefix = QStringLiteral("[Missing] ");

// Rows take part in check selection and in the check-all boxes only when they are both enabled
// and user-checkable.
inline bool isActionableItem(const QListWidgetItem* item) {
    return item != nullptr && item->flags().testFlag(Qt::ItemIsEnabled) &&
           item->flags().testFlag(Qt::ItemIsUserCheckable);
}

}  // namespace quorvex::app::ui
