// Keeping a list's scroll position while one of its rows is activated: a row widget records the
// scroll values when it is clicked, and the activation puts them back once it has finished
// (selecting the row would otherwise scroll it into view). GUI thread only.
#pragma once

class QListWidget;
class QListWidgetItem;

namespace quorvex::app::ui {

struct ListScrollSnapshot {
    int vertical = 0;
    int horizontal = 0;
    bool valid = false;
};

// The list's scroll position, with the values stored on the item (if any) taking precedence;
// invalid for a list without scroll bars and no stored values.
ListScrollSnapshot captureItemStoredScroll(const QListWidgetItem* item, QListWidget* list);
// An activation's snapshot: the stored scroll of a row whose widget marked it for this activation
// (the mark is used up), else an invalid one.
ListScrollSnapshot takeActivationScrollSnapshot(QListWidgetItem* item, QListWidget* list);
// Puts the snapshot back now, on the next turn and 16 ms later; with a valid row, also brings that
// row into view by the least scrolling.
void scheduleListScrollRestore(QListWidget* list, const ListScrollSnapshot& snapshot, int row);
// Drops the item's stored values and the list's preserve-viewport flag.
void clearItemStoredScroll(QListWidgetItem* item);

}  // namespace quorvex::app::ui
