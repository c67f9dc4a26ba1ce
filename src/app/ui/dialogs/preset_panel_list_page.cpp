// The drawer's list page: the preset cards newest first, the selection, loading and deleting.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/preset_card.h"
#include "app/ui/widgets/preset_summary.h"

namespace quorvex::app::ui {

// Builds the page once and keeps its parts in members for the other methods. The page starts
// without cards: rebuildCards fills cardLayout and decides which of emptyLabel and cardScroll is
// visible. The caller gets a widget that the given parent owns.
QWidget* PresetPanelDialog::buildListPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("presetListPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto* title = new QLabel(tr("Presets"), page);
    title->setObjectName(QStringLiteral("presetPanelTitle"));
    title->setFixedHeight(34);
    header->addWidget(title);
    header->addStretch();
    closeButton =
        headerToolButton(QStringLiteral("presetPanelClose"), tr("Close presets"), 16, page);
    header->addWidget(closeButton);
    layout->addLayout(header);

    emptyLabel = new QLabel(
        tr("No saved presets yet. Adjust Settings, then use the save icon to create one."), page);
    emptyLabel->setObjectName(QStringLiteral("presetEmptyLabel"));
    emptyLabel->setWordWrap(true);
    emptyLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(emptyLabel, 1);

    cardScroll = new QScrollArea(page);
    cardScroll->setObjectName(QStringLiteral("presetScroll"));
    cardScroll->setWidgetResizable(true);
    cardScroll->setFrameShape(QFrame::NoFrame);
    cardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards and their buttons are the Tab stops; the area scrolls to the focused one.
    cardScroll->setFocusPolicy(Qt::NoFocus);
    cardHost = new QWidget(cardScroll);
    cardHost->setObjectName(QStringLiteral("presetCardHost"));
    cardLayout = new QVBoxLayout(cardHost);
    // Room for a focused card's ring, which the scroll area would otherwise cut.
    const int ring = FocusRing::kOutset;
    cardLayout->setContentsMargins(ring, ring, ring, ring);
    cardLayout->setSpacing(12);
    // This stretch stays the last item for the life of the layout. It pushes the cards to the top,
    // and rebuildCards relies on it both when it clears the layout and when it inserts cards.
    cardLayout->addStretch(1);
    cardScroll->setWidget(cardHost);
    layout->addWidget(cardScroll, 1);

    connect(closeButton, &QToolButton::clicked, this, &PresetPanelDialog::animateOutAndClose);
    return page;
}

// Replaces all cards with new ones made from the store's records, then restores the selection, the
// loading state and the empty message. Without a store, or before buildListPage has run, it
// returns and changes nothing.
void PresetPanelDialog::rebuildCards() {
    if (store == nullptr || cardLayout == nullptr) return;
    // Stops at one item so that the stretch survives. With three cards the count is 4, so index 0
    // is taken three times.
    while (cardLayout->count() > 1) {
        QLayoutItem* item = cardLayout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Later: the card's own button may be the sender of the call that rebuilds.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt gives the layout item to the caller. Deleting it does not delete the card, which
        // goes separately through deleteLater.
        delete item;
    }
    // The old cards are about to be deleted, so their pointers must leave the list before anything
    // walks it again.
    cards.clear();

    const std::vector<quorvex::core::PresetRecord> records = store->records();
    bool selectionFound = false;
    for (const quorvex::core::PresetRecord& record : records) {
        const QString id = QString::fromStdString(record.id);
        auto* card = new PresetCard(id, QString::fromStdString(record.name),
                                    presetSummary(record.settings, false),
                                    presetSummary(record.settings, true), cardHost);
        if (auto* remove = card->findChild<QToolButton*>(QStringLiteral("presetDeleteButton"))) {
            remove->setProperty("presetDeleteAction", true);
            remove->setIcon(
                theme::themedIcon(QStringLiteral(":/QUORVEX/icon/action_remove.svg"), dark));
            // The id is captured by value because the loop's copy is gone by the time the button
            // is clicked.
            connect(remove, &QToolButton::clicked, this, [this, id] { requestDelete(id); });
        }
        card->setSelected(id == selectedId);
        selectionFound = selectionFound || id == selectedId;
        connect(card->loadButton, &QPushButton::clicked, this, [this, id] { requestLoad(id); });
        card->onActivated = [this, id] { showDetail(id); };
        // Inserts just before the stretch, which keeps the order of the records: the first card
        // sees a count of 1 and goes to index 0, the second sees 2 and goes to index 1.
        cardLayout->insertWidget(cardLayout->count() - 1, card);
        cards.append(card);
    }
    // The selected preset is no longer in the store, or none was selected. The first record takes
    // over, and with no records the selection becomes empty.
    if (!selectionFound) {
        selectedId = records.empty() ? QString() : QString::fromStdString(records.front().id);
        for (PresetCard* card : cards) card->setSelected(card->presetId == selectedId);
    }
    // The new load buttons have not seen the current loading state yet, so the stored flag is
    // applied to them again.
    setLoadingEnabled(loadingEnabled);
    cardScroll->setVisible(!records.empty());
    emptyLabel->setVisible(records.empty());
}

// Brings both pages in line with the store. If the preset open in the detail page has gone, it
// returns to the list through showList, so confirmDiscard can still keep the user on the detail
// page.
void PresetPanelDialog::refresh() {
    rebuildCards();
    if (!detailPresetId.isEmpty() && !findRecord(detailPresetId, nullptr)) showList();
}

// Keeps the flag as well as applying it: rebuildCards passes it on to cards made later, and
// requestLoad checks it before loading.
void PresetPanelDialog::setLoadingEnabled(bool enabled) {
    loadingEnabled = enabled;
    const auto apply = [enabled](QPushButton* button) {
        if (button == nullptr) return;
        button->setEnabled(enabled);
        button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    };
    apply(detailLoadButton);
    for (PresetCard* card : cards) apply(card->loadButton);
}

// Selects by comparing ids over all cards, so an id that no card has leaves them all unselected.
void PresetPanelDialog::selectPreset(const QString& id) {
    selectedId = id;
    for (PresetCard* card : cards) card->setSelected(card->presetId == id);
}

// Index 0 of the stack is the list page. When confirmDiscard returns false, the current page and
// its edits stay.
void PresetPanelDialog::showList() {
    if (!confirmDiscard()) return;
    stack->setCurrentIndex(0);
    if (!selectedId.isEmpty()) selectPreset(selectedId);
}

// Searches the store's records one by one. Pass a null out to ask only whether the record exists;
// when the result is false, out is left as it was.
bool PresetPanelDialog::findRecord(const QString& id, quorvex::core::PresetRecord* out) const {
    if (store == nullptr || id.isEmpty()) return false;
    const std::string wanted = id.toStdString();
    for (const quorvex::core::PresetRecord& record : store->records()) {
        if (record.id != wanted) continue;
        if (out != nullptr) *out = record;
        return true;
    }
    return false;
}

void PresetPanelDialog::requestLoad(const QString& id) {
    if (!loadingEnabled || id.isEmpty() || closing) return;
    // The question may change both (the owner, or a slide-out, while it was open).
    if (!confirmDiscard() || !loadingEnabled || closing) return;
    selectedId = id;
    // Set before the signal, so a directly connected slot already sees that a load was issued.
    loadIssued = true;
    emit loadRequested(id);
    animateOutAndClose();
}

// Asks first, and erases only when the question returns 1. A failed erase is reported and leaves
// the cards, the selection and the detail page as they were.
void PresetPanelDialog::requestDelete(const QString& id) {
    if (store == nullptr || id.isEmpty() || closing) return;
    ConfirmDialog question(this, dark);
    question.setProperty("presetDeleteRole", QStringLiteral("confirmation"));
    question.setTitle(tr("Delete this preset?"));
    question.setMessage(QString(), false);
    question.setCancelText(tr("CANCEL"));
    question.setConfirmText(tr("DELETE"));
    question.setCancelDefault();
    question.setCardPresentation(true);
    if (execDrawerModal(question) != 1) return;

    const quorvex::core::PresetStoreResult erased = store->erase(id.toStdString());
    if (!erased.ok) {
        ConfirmDialog failure(this, dark);
        failure.setProperty("presetDeleteRole", QStringLiteral("error"));
        failure.setTitle(tr("Unable to delete preset"));
        // The store's text names files and folders: shown as written, never as markup.
        failure.setMessage(
            EscapeForRichText(
                tr("Could not delete this preset.\n%1").arg(QString::fromStdString(erased.error))),
            true);
        failure.setConfirmText(tr("OK"));
        failure.setCancelVisible(false);
        failure.setCardPresentation(true);
        execDrawerModal(failure);
        return;
    }
    if (detailPresetId == id) {
        // The preset is gone, so its unsaved edits go without a question.
        detailPresetId.clear();
        detailBaseline.clear();
        errorLabel->hide();
        // Switches the page directly, because showList would first go through confirmDiscard.
        stack->setCurrentIndex(0);
    }
    // If the deleted preset was the selected one, the rebuild moves the selection to the first
    // remaining record.
    rebuildCards();
}

}  // namespace quorvex::app::ui
