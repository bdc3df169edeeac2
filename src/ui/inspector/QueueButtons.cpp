/*
 * Provides the two footer buttons that act on a selection. Both work out their title and state
 * once, in the constructor, so they describe the queue as it was then and have to be made again
 * when it changes. Deleting asks for confirmation first and reports a refusal in a message box.
 */
#include "ui/inspector/QueueButtons.h"

#include "ui/kit/Symbols.h"

#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>

namespace shrinkwell {

AddToQueueButton::AddToQueueButton(AppModel& model, std::vector<MediaItem> items, bool showsPhotos, QWidget* parent)
    : QPushButton(parent) {
    auto action = model.addToQueueAction(items, showsPhotos);
    setText(QString::fromStdString(action.title()));
    const QKeySequence key(Qt::CTRL | Qt::Key_Return);
    setToolTip(QString::fromStdString(action.help(key.toString(QKeySequence::NativeText).toStdString())));
    // Set after the text, because QAbstractButton::setText() replaces the shortcut with the text's
    // mnemonic, or with none.
    setShortcut(key);
    setDefault(true);
    setEnabled(action.count > 0);
    setMinimumHeight(30);
    // The items are moved only here, after the action above was worked out from them. The model is
    // captured by reference and must outlive the button.
    connect(this, &QPushButton::clicked, this, [&model, items = std::move(items)] { model.enqueueSelection(items); });
}

// Matches jobs to items by source. The set keeps an id once even if an item is listed twice, while
// a source with two deletable jobs adds both ids.
std::set<std::string> DeleteOriginalButton::deletableJobs(AppModel& model, const std::vector<MediaItem>& items) {
    std::set<std::string> ids;
    for (const auto& job : model.queue().jobs())
        if (job.canDeleteOriginal())
            for (const auto& item : items)
                if (job.source == item.source) ids.insert(job.id);
    return ids;
}

DeleteOriginalButton::DeleteOriginalButton(AppModel& model, const std::vector<MediaItem>& items, QWidget* parent)
    : QPushButton(parent), model_(model), jobs_(deletableJobs(model, items)) {
    int n = int(jobs_.size());
    setText(n == 1 ? tr("Delete Original from the Library")
                   : tr("Delete %1 Originals from the Library").arg(QLocale().toString(n)));
    setIcon(Symbols::icon("trash", palette(), LabelTier::secondary));
    setToolTip(tr("The compressed copy is already in the library and checked. The original goes to Recently Deleted, "
                  "where it stays for 30 days."));
    setVisible(n > 0);
    connect(this, &QPushButton::clicked, this, &DeleteOriginalButton::confirmAndDelete);
}

void DeleteOriginalButton::confirmAndDelete() {
    auto summary = model_.originalsDeletionSummary(jobs_);
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(summary.title()),
                    QString::fromStdString(summary.message()), QMessageBox::NoButton, window());
    box.setWindowModality(Qt::WindowModal);
    auto* move = box.addButton(QString::fromStdString(summary.confirmTitle()), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Return by habit deletes nothing.
    box.setDefaultButton(cancel);
    box.exec();
    // Closing the box or pressing Escape also ends here, as only the destructive button goes on.
    if (box.clickedButton() != move) return;
    // The answer may arrive after the window has closed, so the callback holds a guarded pointer
    // to it and does not capture this.
    QPointer<QWidget> anchor = window();
    model_.moveOriginalsToRecentlyDeleted(jobs_, {}, [anchor](const std::optional<std::string>& refusal) {
        if (!refusal || !anchor) return;
        QMessageBox::warning(anchor, tr("Could Not Delete the Original"), QString::fromStdString(*refusal));
    });
}

} // namespace shrinkwell
