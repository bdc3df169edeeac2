#include "ui/browser/DeleteOriginalButton.h"

#include "appmodel/AppModel.h"
#include "queue/EncodeQueue.h"
#include "ui/browser/DeletionConfirmation.h"
#include "ui/kit/Symbols.h"

#include <QPointer>

#include <set>

namespace shrinkwell {

DeleteOriginalButton::DeleteOriginalButton(const UiContext& context, QWidget* parent)
    : QPushButton(parent), context_(context), alert_(DeletionConfirmation::showRefusal) {
    setAutoDefault(false);
    setToolTip(tr("The compressed copy is already in the library and checked. The original goes to Recently "
                  "Deleted, where it stays for 30 days."));
    connect(this, &QPushButton::clicked, this, &DeleteOriginalButton::press);
    if (context_.jobs)
        watches_.push_back(context_.jobs->jobsChanged.connect([this](const JobListChange& change) {
            if (!change.removed.empty() || !change.inserted.empty() || !change.updated.empty()) refresh();
        }));
    refresh();
}

DeleteOriginalButton* DeleteOriginalButton::forItems(AppModel& model, std::vector<MediaItem> items) {
    auto* button = new DeleteOriginalButton({.model = &model, .settings = &model.settings(), .jobs = &model.jobs()});
    button->setItems(std::move(items));
    return button;
}

void DeleteOriginalButton::setItems(std::vector<MediaItem> items) {
    items_ = std::move(items);
    refresh();
}

std::vector<EncodeJob> DeleteOriginalButton::jobs() const {
    std::vector<EncodeJob> out;
    if (!context_.jobs || items_.empty()) return out;
    std::set<std::string> sources;
    for (const MediaItem& item : items_) sources.insert(item.source.itemKey());
    for (const EncodeJob& job : context_.jobs->jobs())
        if (job.run.status == JobStatus::completed && job.canDeleteOriginal() && sources.count(job.source.itemKey()))
            out.push_back(job);
    return out;
}

void DeleteOriginalButton::refresh() {
    const auto count = jobs().size();
    setVisible(count > 0);
    setText(count == 1 ? tr("Delete Original from the Library")
                       : tr("Delete %1 Originals from the Library").arg(qlonglong(count)));
    setIcon(Symbols::icon("trash", palette(), SystemColor::red));
    // One request at a time: a second press while the first runs would ask again for the same jobs.
    setEnabled(!inFlight_);
}

void DeleteOriginalButton::press() {
    if (inFlight_ || !context_.model) return;
    std::set<std::string> ids;
    for (const EncodeJob& job : jobs()) ids.insert(job.id);
    if (ids.empty()) return;
    if (!DeletionConfirmation::ask(context_.model->originalsDeletionSummary(ids), window())) return;
    inFlight_ = true;
    refresh();
    QPointer<DeleteOriginalButton> self(this);
    context_.model->moveOriginalsToRecentlyDeleted(ids, {}, [self](const std::optional<std::string>& refusal) {
        if (self) self->finished(refusal);
    });
}

void DeleteOriginalButton::finished(const std::optional<std::string>& refusal) {
    inFlight_ = false;
    refresh();
    if (refusal) alert_(tr("Could Not Delete the Original"), QString::fromStdString(*refusal), window());
}

} // namespace shrinkwell
