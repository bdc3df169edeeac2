/*
 * Builds the inspector column from the section's selection and the job list, and replaces it whole
 * when either changes. Changes are gathered into one rebuild per turn of the event loop; the
 * exception is a pure progress tick while one running job is shown, which updates the existing
 * bar, status and stage. A rebuild copies the selected jobs and lays out an empty state, a single
 * job or a summary of several, with a footer for the latter two. Footer buttons act on the ids and
 * jobs captured when they were built, and go to the jobs model or to the shared job commands.
 */
#include "ui/jobs/JobInspector.h"

#include "appmodel/AppModel.h"
#include "appmodel/jobs/JobDetails.h"
#include "appmodel/jobs/JobFooter.h"
#include "appmodel/jobs/JobResults.h"
#include "appmodel/jobs/JobRow.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "model/media/Format.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/jobs/EmptyState.h"
#include "ui/jobs/JobItemDelegate.h"
#include "ui/jobs/TintedBox.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/FileActions.h"
#include "ui/kit/InspectorScaffold.h"
#include "ui/kit/QtText.h"
#include "ui/kit/ResultCard.h"
#include "ui/kit/RowProgressBar.h"
#include "ui/kit/StatusLabel.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/ThumbnailView.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

constexpr const char* detailsKey = "inspector.section.job.details";

// The colour is worked out once from the palette of the moment and stored in the label, so it does
// not follow a later theme change. That is why changeEvent rebuilds the column.
QLabel* secondaryLabel(const QString& text) {
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, labelColor(palette, LabelTier::secondary));
    label->setPalette(palette);
    return label;
}

// A rounded box on a tinted fill with its content stacked 8 apart.
QFrame* box(TintedBox::Fill fill, QVBoxLayout** column) {
    // The caller receives the frame to place in its own layout and, through column, the inner
    // layout to fill. The frame owns that layout.
    auto* frame = new TintedBox(std::move(fill), 10);
    *column = new QVBoxLayout(frame);
    (*column)->setContentsMargins(12, 12, 12, 12);
    (*column)->setSpacing(8);
    return frame;
}

// Passed to box as a function, not as a finished colour, so the fill can be computed from
// whichever palette it is given.
QColor quaternaryFill(const QPalette& palette) { return labelColor(palette, LabelTier::quaternary, 0.5); }

const TintedBox::Fill orangeFill =
    TintedBox::tint([](const QPalette& palette) { return Brand::color(SystemColor::orange, palette); }, 0.1);

// File names and paths have no spaces to wrap at: a break opportunity after a separator in a long
// run, or after 20 characters of one, keeps a long name inside the column instead of widening it.
QString breakable(const QString& text) {
    // A zero-width space is invisible but lets the label wrap at that point.
    static const QChar gap(0x200B); // zero-width space
    QString out;
    // A gap needs a run of at least 8 characters, so there can be no more than one per 8 and this
    // reserve covers the longest result.
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    // The run counts characters since the last space or gap. In "holiday_2024_final.mov" the first
    // underscore is character 8 and gets a gap; the second comes at only 5 and gets none; the dot
    // comes at 11 and gets one, so the name can wrap as "holiday_", "2024_final.", "mov".
    for (QChar c : text) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        const bool separator = c == '/' || c == '_' || c == '.' || c == '-';
        if ((separator && run >= 8) || run >= 20) {
            out += gap;
            run = 0;
        }
    }
    return out;
}

// For names, reasons and notes taken from job data: plain text format keeps characters such as <
// from being read as markup.
QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(breakable(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Label and value rows, 5 apart; a row with a path shows a link that reveals it.
QWidget* rows(const std::vector<InfoRow>& list) {
    auto* widget = new QWidget;
    auto* grid = new QGridLayout(widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(5);
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(1, 1);
    int line = 0;
    // Each entry takes one grid row; line moves on only when the value is added, so the label and
    // value of an entry share it.
    for (const auto& row : list) {
        grid->addWidget(secondaryLabel(qs(row.label)), line, 0, Qt::AlignLeft | Qt::AlignTop);
        QWidget* value = nullptr;
        auto* label = new QLabel;
        label->setWordWrap(true);
        // The link's target is a fixed word that the handler ignores; the path to reveal is
        // captured separately. Break points go in before the HTML escaping, since afterwards one
        // could land inside an entity such as &amp; and spoil it.
        if (!row.revealPath.empty()) {
            // A link that wraps like the other values; a button would keep the whole path on one line.
            label->setText(QStringLiteral("<a href=\"reveal\">%1</a>").arg(breakable(qs(row.value)).toHtmlEscaped()));
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            label->setCursor(Qt::PointingHandCursor);
            const QString path = qs(row.revealPath);
            QObject::connect(label, &QLabel::linkActivated, label, [path] { FileActions::reveal(path); });
        } else {
            label->setTextFormat(Qt::PlainText);
            label->setText(breakable(qs(row.value)));
        }
        value = label;
        // Without a help text the tooltip repeats the value, here without the added break points.
        value->setToolTip(qs(row.help.empty() ? row.value : row.help));
        // No horizontal alignment: an aligned label gets its own preferred width, narrower than the column
        // its height was measured for, and its wrapped lines are cut.
        grid->addWidget(value, line++, 1, Qt::AlignTop);
    }
    return widget;
}

// Shared by the single and the combined view. The optional info and missing texts are passed on
// unset unless the caller gives them, as only Live Photo results do.
ResultCard* resultCard(const QString& title, std::int64_t before, std::int64_t after,
                       std::optional<QString> info = std::nullopt, std::optional<QString> missing = std::nullopt) {
    ResultCard::Values values;
    values.title = title;
    values.before = before;
    values.after = after;
    values.info = std::move(info);
    values.missing = std::move(missing);
    return new ResultCard(values);
}

} // namespace

// Order matters at the end: the listeners are attached first, then the first content is built
// directly, so the column is filled as soon as the constructor returns.
JobInspector::JobInspector(SidebarSection section, const UiContext& context, WindowState& window, ThumbnailSource* thumbnails,
                           QWidget* parent)
    : QWidget(parent), section_(section), context_(context), window_(window), thumbnails_(thumbnails),
      commands_(context, this, &window.viewer()), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&window_, &WindowState::selectionChanged, this, [this](SidebarSection changed) {
        if (changed == section_) scheduleRebuild();
    });
    // A progress tick or a finished job redraws the column, at most once per turn of the event loop.
    connections_.push_back(context_.jobs->jobsChanged.connect([this](const JobListChange& change) {
        // The selection is read anew on each change, since it can differ from the one the present
        // content was built for.
        const auto& selected = window_.selection(section_);
        // A progress tick of the one job shown moves its bar in place: the column keeps its scroll place.
        const bool onlyProgress = change.removed.empty() && change.inserted.empty() && change.updated.empty() &&
                                  change.moved.empty();
        // progress_ is set only while the content shows a single running job, so it doubles as the
        // test for that. With a rebuild already pending the shortcut is skipped, because the
        // widgets are about to be replaced. If the job is no longer running, the loop finds
        // nothing and control falls through to the ordinary check below.
        if (onlyProgress && selected.size() == 1 && progress_ && !rebuildScheduled_) {
            for (const auto& job : context_.jobs->jobs())
                if (job.id == *selected.begin() && job.run.status == JobStatus::running) return showProgress(job);
        }
        // One selected id in any of these lists is enough. Moved ids are not looked at, so a job
        // that merely changes place in the list causes no rebuild.
        for (const auto* ids : {&change.removed, &change.updated, &change.progressed, &change.inserted})
            for (const auto& id : *ids)
                if (selected.count(id)) return scheduleRebuild();
    }));
    // Emptying Recently Deleted changes where a shown original is.
    if (context_.model && section_ == SidebarSection::completed)
        connections_.push_back(context_.model->recentlyDeleted().changed.connect([this] { scheduleRebuild(); }));
    // Called directly, not scheduled, because there is no earlier content to protect and callers
    // may read the column at once.
    rebuild();
}

JobInspector::~JobInspector() = default;

void JobInspector::scheduleRebuild() {
    // Many changes in one turn end in one rebuild: the first sets the flag and starts the timer,
    // the rest return here.
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    // With this as the timer's context, the call is dropped if the inspector is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change that arrives during the rebuild can schedule
        // another one.
        rebuildScheduled_ = false;
        rebuild();
    });
}

// Requires progress_ to be set, which the jobsChanged listener checks before calling. The status
// and stage labels are checked here.
void JobInspector::showProgress(const EncodeJob& job) {
    progress_->setFraction(job.run.progress);
    if (status_) status_->setKind(JobItemDelegate::statusKind(job.run.status, job.run.progress));
    if (stage_) stage_->setText(qs(job.run.stage));
}

void JobInspector::rebuild() {
    // The old widgets live on until deleteLater takes effect, so the guarded pointers would not
    // turn null by themselves yet. Clearing them keeps ticks from reaching outgoing widgets, and
    // leaves them null when the new content has no running job.
    progress_ = nullptr;
    status_ = nullptr;
    stage_ = nullptr;
    const auto& ids = window_.selection(section_);
    // Jobs are copied in the order of the job list. Selected ids with no matching job are passed
    // over, so a selection of nothing but removed jobs ends in the empty state.
    std::vector<EncodeJob> jobs;
    for (const auto& job : context_.jobs->jobs())
        if (ids.count(job.id)) jobs.push_back(job);
    QWidget* next = nullptr;
    if (jobs.empty()) {
        next = emptyView();
    } else {
        auto* scaffold = new InspectorScaffold;
        scaffold->addContent(jobs.size() == 1 ? single(jobs.front()) : many(jobs));
        scaffold->footer()->addWidget(footer(jobs, ids));
        next = scaffold;
    }
    // On the first call there is nothing to take out. The old content leaves the layout at once
    // but is deleted only later, by the event loop.
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = next;
    layout_->addWidget(content_);
}

void JobInspector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) scheduleRebuild(); // secondary labels take the new colours
    QWidget::changeEvent(event);
}

QWidget* JobInspector::emptyView() {
    return new EmptyState(tr("No Selection"), "list.bullet.rectangle", tr("Select a job to see its result."));
}

// Shows a combined result as soon as one selected job has finished, and otherwise just the total
// size of the selection.
QWidget* JobInspector::many(const std::vector<EncodeJob>& jobs) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* headline = new QLabel(tr("%1 jobs selected").arg(qs(Format::localeNumber(std::int64_t(jobs.size())))));
    headline->setFont(Typography::font(TextStyle::headline, QFont::DemiBold));
    column->addWidget(headline);
    std::int64_t before = 0, after = 0, total = 0;
    int finished = 0;
    for (const auto& job : jobs) {
        total += job.snapshot.sizeBytes;
        // Jobs without a measured output are left out of both sums, so the two sides compare the
        // same jobs. With originals of 100 and 200 finished at 40 and 90, and a third of 300 still
        // waiting, the card compares 300 with 130, while the headline still counts 3 jobs. With
        // none finished, the total adds up all three snapshot sizes.
        if (job.run.status != JobStatus::completed || !job.result.outputSize) continue;
        ++finished;
        before += JobRow{&job}.original();
        after += *job.result.outputSize;
    }
    if (finished > 0) column->addWidget(resultCard(tr("Result"), before, after));
    else column->addWidget(rows({{"Total size", Format::bytes(total), "", ""}}));
    return widget;
}

// Stacks the blocks from top to bottom, adding each only where the job has something for it. It
// also sets status_, stage_ and progress_ for showProgress, so rebuild must have cleared them
// before. The detail rows are computed here and captured by value, so the Details section shows
// the job as it was at this rebuild.
QWidget* JobInspector::single(const EncodeJob& job) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The thumbnail source is optional; without one the column starts with the name.
    if (thumbnails_) {
        auto* picture = new ThumbnailView(thumbnails_);
        picture->setFrameSize(292, 176);
        picture->setCornerRadius(8);
        picture->setSymbol(JobItemDelegate::placeholderSymbol(job));
        // The row's picture stands in, and is all there is where the full-size file is gone.
        picture->setStandInSide(ThumbnailProvider::listRowSide);
        picture->setSource(job.thumbnailSource());
        column->addWidget(picture, 0, Qt::AlignHCenter);
    }

    auto* title = new QWidget;
    auto* titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(4);
    auto* name = wrapped(qs(job.snapshot.filename));
    name->setFont(Typography::font(TextStyle::headline, QFont::DemiBold));
    titleColumn->addWidget(name);
    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(8);
    auto* status = new StatusLabel;
    // Kept for every single job, running or not, but a tick only reaches it when progress_ is set
    // as well.
    status_ = status;
    status->setKind(JobItemDelegate::statusKind(job.run.status, job.run.progress));
    status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    stateRow->addWidget(status);
    auto* quality = new SymbolLabel;
    quality->set(JobItemDelegate::qualitySymbol(job.quality().level), LabelTier::secondary, qs(job.quality().title),
                 LabelTier::secondary);
    quality->setToolTip(tr("Quality of this job, fixed when it was added to the queue. Changing the quality in the browser "
                           "later does not change it."));
    stateRow->addWidget(quality);
    // The stage label exists for a running job alone; otherwise stage_ stays null.
    if (job.run.status == JobStatus::running) stateRow->addWidget(stage_ = secondaryLabel(qs(job.run.stage)));
    stateRow->addStretch();
    titleColumn->addLayout(stateRow);
    column->addWidget(title);

    // Creating the bar is what allows later ticks to be shown in place. When the job stops
    // running, a full rebuild drops it.
    if (job.run.status == JobStatus::running) {
        auto* bar = new RowProgressBar;
        progress_ = bar;
        bar->setFraction(job.run.progress);
        bar->setFixedHeight(6);
        column->addWidget(bar);
    }

    // The same stored text serves three cases: a skipped job gets a neutral heading and the
    // shortened reason, a failed one a red heading and the full text, and a job in another state
    // the full text under a neutral heading.
    if (job.run.error) {
        QVBoxLayout* inner = nullptr;
        QFrame* problem = box(quaternaryFill, &inner);
        auto* heading = new SymbolLabel;
        heading->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
        const bool skipped = job.run.status == JobStatus::skipped;
        if (skipped) heading->set("minus.circle", LabelTier::secondary, tr("Kept as Is"), LabelTier::secondary);
        else if (job.run.status == JobStatus::failed) heading->set("exclamationmark.triangle", SystemColor::red, tr("Error"), SystemColor::red);
        else heading->set("exclamationmark.triangle", LabelTier::secondary, tr("Error"), LabelTier::secondary);
        inner->addWidget(heading);
        inner->addWidget(wrapped(qs(skipped ? JobRow::shortReason(*job.run.error) : *job.run.error)));
        column->addWidget(problem);
    }

    if (job.run.status == JobStatus::completed) {
        const std::int64_t before = JobRow{&job}.original();
        const std::int64_t after = job.result.outputSize.value_or(0);
        if (job.kind == MediaKind::livePhoto) {
            // A Live Photo's card uses the sizes measured for the pair. If none were recorded, it
            // falls back to the job's own before and after sizes under the title "Photo + Video".
            // The missing text is set only when the pair reports one.
            const auto& sizes = job.result.pairSizes;
            const auto total = sizes ? sizes->total() : LivePairSizes::Sum{before, after};
            column->addWidget(resultCard(tr("Result \u00b7 %1").arg(qs(sizes ? sizes->measuredTitle() : "Photo + Video")),
                                         total.before, total.after, qs(JobDetails::livePairInfo(sizes)),
                                         sizes && sizes->missing() ? std::optional<QString>(qs(*sizes->missing())) : std::nullopt));
        } else {
            column->addWidget(resultCard(tr("Result"), before, after));
        }
        // Looked up once and used twice: for the notice when the copy is unavailable, and for the
        // result rows, which are shown in either case.
        const JobResultCopy copy = JobResults::copyOf(job, context_.jobs->jobs());
        if (const auto* gone = std::get_if<JobResultCopy::Unavailable>(&copy.value)) {
            QVBoxLayout* inner = nullptr;
            QFrame* missing = box(orangeFill, &inner);
            auto* heading = new SymbolLabel;
            heading->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
            heading->set("exclamationmark.triangle.fill", SystemColor::orange, tr("Result Not Available"), LabelTier::primary);
            inner->addWidget(heading);
            auto* why = wrapped(qs(gone->explanation()));
            inner->addWidget(why);
            column->addWidget(missing);
        }
        column->addWidget(rows(JobDetails::resultRows(job, copy, JobResults::originalPlace(job))));
    }

    // Not tied to the completed state: warnings are shown whatever the job's status is.
    if (!job.result.warnings.empty()) {
        QVBoxLayout* inner = nullptr;
        QFrame* notes = box(orangeFill, &inner);
        auto* heading = new SymbolLabel;
        heading->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
        heading->set("info.circle", SystemColor::orange, job.result.warnings.size() == 1 ? tr("Note") : tr("Notes"), SystemColor::orange);
        inner->addWidget(heading);
        for (const auto& warning : job.result.warnings) inner->addWidget(wrapped(qs(warning)));
        column->addWidget(notes);
    }

    // Details, collapsed until opened; the choice is kept for every job.
    column->addWidget(new InspectorSection(
        tr("Details"), std::nullopt, detailsKey, InspectorSection::Start::collapsed,
        ViewPreferences(context_.model ? &context_.model->settings().store() : nullptr), InspectorDensity{},
        [details = JobDetails::detailRows(job)](const InspectorDensity&) { return rows(details); }));
    return widget;
}

// JobFooter decides which actions are offered and what they are called; this only turns them into
// buttons. The handlers hold copies of ids and jobs, so a click acts on the selection the column
// was built for.
QWidget* JobInspector::footer(const std::vector<EncodeJob>& jobs, const std::set<std::string>& ids) {
    const JobFooter made(jobs);
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // There may be no primary action, in which case the row with the remove button stands alone.
    if (made.primary) {
        auto* primary = new QPushButton(qs(made.title(*made.primary)));
        primary->setToolTip(qs(JobFooter::help(*made.primary)));
        primary->setMinimumHeight(30);
        primary->setDefault(*made.primary == JobFooter::Action::retry);
        // perform takes the action as an int, so it is converted here and back again there.
        const int action = int(*made.primary);
        connect(primary, &QPushButton::clicked, this, [this, action, ids, jobs] { perform(action, ids, jobs); });
        column->addWidget(primary);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const auto secondary : made.secondary) {
        auto* button = new QPushButton(qs(made.title(secondary)));
        button->setToolTip(qs(JobFooter::help(secondary)));
        const int action = int(secondary);
        connect(button, &QPushButton::clicked, this, [this, action, ids, jobs] { perform(action, ids, jobs); });
        row->addWidget(button);
    }
    row->addStretch();
    auto* remove = new QPushButton(tr("Remove from List"));
    // Decided for the selection as a whole: when it cannot be removed the button stays visible but
    // disabled, and its tooltip gives the reason.
    const bool removable = JobsModel::canRemove(jobs);
    remove->setEnabled(removable);
    remove->setToolTip(removable ? tr("Remove from this list, with what a failed job left behind: its unfinished copy "
                                      "in Compressed and its kept export in Temp. Nothing in the library changes.")
                                 : tr("A running job cannot be removed: cancel it first"));
    // Goes through the shared commands and not straight to the model, so the warning about
    // originals is asked here as well.
    connect(remove, &QPushButton::clicked, this, [this, ids] { commands_.remove(ids); });
    row->addWidget(remove);
    column->addLayout(row);
    return widget;
}

// Does not touch the column itself: changes made by the model come back through jobsChanged and
// are drawn from there.
void JobInspector::perform(int action, const std::set<std::string>& ids, const std::vector<EncodeJob>& jobs) {
    JobsModel& model = *context_.jobs;
    switch (JobFooter::Action(action)) {
    case JobFooter::Action::retry: model.retry(ids); break;
    case JobFooter::Action::compressAgain: model.compressAgain(ids); break;
    case JobFooter::Action::cancel: model.cancel(ids); break;
    case JobFooter::Action::preview:
        // Opens one result only, the first completed job in list order, even when several are
        // selected. With none completed it does nothing.
        for (const auto& job : jobs)
            if (job.run.status == JobStatus::completed) return commands_.showResult(job);
        break;
    case JobFooter::Action::copyTitles: model.copyFieldsAgain(ids); break;
    }
}

QStringList JobInspector::texts() const {
    QStringList list;
    if (!content_) return list;
    // The search goes through all levels of nested widgets. Labels return the text as it was set,
    // so link rows come back with their HTML and long names with their zero-width spaces; a
    // comparison has to allow for both.
    for (QObject* object : content_->findChildren<QObject*>()) {
        if (auto* label = qobject_cast<QLabel*>(object); label && !label->text().isEmpty()) list << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(object); button && !button->text().isEmpty()) list << button->text();
        if (auto* symbol = qobject_cast<SymbolLabel*>(object)) list << symbol->text();
    }
    return list;
}

} // namespace shrinkwell
