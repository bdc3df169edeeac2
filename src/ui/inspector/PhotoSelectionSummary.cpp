/*
 * Shows up to three thumbnails, a count and the combined savings of a photo selection. The
 * constructor turns the inputs into a signature and looks it up in a one-entry memo shared by all
 * summaries: on a hit the figures appear at once, otherwise a spinner holds their place while a
 * pool thread computes the totals. The result returns to the main thread, is stored in the memo
 * and reaches showTotals() only if the widget still exists and its signature is unchanged.
 */
#include "ui/inspector/PhotoSelectionSummary.h"

#include "appmodel/PhotoEstimates.h"
#include "appmodel/jobs/JobsModel.h"
#include "model/media/Format.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/kit/QtText.h"
#include "ui/kit/ResultCard.h"
#include "ui/kit/Spinner.h"
#include "ui/inspector/ShadowedThumbnail.h"
#include "ui/kit/ThumbnailView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// The totals last computed, by signature: the inspector rebuilds its content on many changes, and
// a rebuild with the same inputs shows them at once instead of computing again.
struct Memo {
    std::string signature;
    PhotoSelectionTotals totals;
};
// Needs no lock, because it is used only on the main thread: by the constructor and by the queued
// call that stores a result.
Memo& lastTotals() {
    static Memo memo;
    return memo;
}

} // namespace

// Serves as the memo's key and as the check for stale results, so whatever can alter the totals
// has to go into it. Settings and jobs are read again on each call, so a later call can give a
// different string.
std::string PhotoSelectionSummary::signature() const {
    const auto& s = env_.settings();
    return PhotoSelectionTotals::signature(items_, {.quality = s.photoQuality(),
                                                    .resolution = s.photoResolution(),
                                                    .includePNG = s.includePNG(),
                                                    .includeRAW = s.includeRAW(),
                                                    .isMeasuring = PhotoEstimates(*env_.model).isMeasuring(),
                                                    .estimatesRevision = env_.photoEstimatesRevision,
                                                    .jobs = &env_.model->jobs().latestJobBySource()});
}

PhotoSelectionSummary::PhotoSelectionSummary(const InspectorEnvironment& env, std::vector<MediaItem> items,
                                             QWidget* parent)
    : QWidget(parent), env_(env), items_(std::move(items)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(14);
    std::vector<MediaSource> first;
    for (std::size_t i = 0; i < items_.size() && i < 3; ++i) first.push_back(items_[i].source);
    layout_->addWidget(new ThumbnailStrip(env.thumbnails, first,
                                          {.width = 104, .height = 78, .radius = 7, .shadow = QColor(0, 0, 0, 64),
                                           .blur = 6, .drop = 1, .spacing = -34, .centred = true}));
    auto* title = new InkLabel(qs(Format::photos(std::int64_t(items_.size()))) + tr(" selected"), LabelTier::primary,
                               Typography::font(TextStyle::headline, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    layout_->addWidget(title);

    const std::string key = signature();
    // On a hit totalsChanged is emitted inside the constructor, before a caller can connect to it,
    // so callers also have to look at totals() after construction.
    if (lastTotals().signature == key) {
        totals_ = lastTotals().totals;
        showTotals();
        return;
    }
    // The spinner sits in figures_, the same slot showTotals() later replaces.
    figures_ = new QWidget;
    auto* centre = new QHBoxLayout(figures_);
    centre->addStretch(1);
    centre->addWidget(new Spinner);
    centre->addStretch(1);
    layout_->addWidget(figures_);
    // The pass over every item runs off the main thread on value copies; only storing the result
    // happens here, and only while this summary still shows the same inputs.
    QPointer<PhotoSelectionSummary> self(this);
    auto context = env.model->rowContext();
    QThreadPool::globalInstance()->start([self, key, items = items_, context = std::move(context)] {
        auto totals = PhotoSelectionTotals::compute(items, context);
        // Posted to the application object and not to this widget, so the totals still reach the
        // memo when the summary was destroyed meanwhile, and a rebuilt summary can use them.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, totals] {
                // Stored before the check below, together with its key, so totals of outdated
                // inputs can only match a summary that has those same inputs.
                lastTotals() = {key, totals};
                if (!self || self->signature() != key) return;
                self->totals_ = totals;
                self->showTotals();
            },
            Qt::QueuedConnection);
    });
}

// Needs totals_ to be set, since it is dereferenced without a check. Replaces the spinner or
// earlier figures.
void PhotoSelectionSummary::showTotals() {
    if (figures_) {
        layout_->removeWidget(figures_);
        figures_->deleteLater();
    }
    figures_ = new QWidget;
    auto* column = new QVBoxLayout(figures_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const auto& t = *totals_;
    // With nothing to compress there is no saving to show, so the card is left out while the rows
    // below still give the count and the size.
    if (t.compressible >= 1)
        column->addWidget(new ResultCard({.title = tr("Result"), .before = t.before, .after = t.after,
                                          .isRough = t.isRough, .verb = tr("Saves")}));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(5);
    rows->addWidget(new InspectorRow(tr("Can be compressed"), qs(Format::localeNumber(t.compressible))));
    if (t.kept >= 1) rows->addWidget(new InspectorRow(tr("Kept as is"), qs(Format::localeNumber(t.kept))));
    rows->addWidget(new InspectorRow(tr("Total size"), qs(Format::bytes(t.total))));
    column->addLayout(rows);
    layout_->addWidget(figures_);
    // Emitted last, so that listeners find both totals() and the new rows in place.
    Q_EMIT totalsChanged();
}

} // namespace shrinkwell
