/*
 * Builds the copy-size section for the selected videos. The constructor first sorts the selection:
 * one finished video, one video that is refused with a reason, or videos that can be estimated.
 * Title and summary follow from that choice, and a builder handed to InspectorSection turns the
 * same choice into rows, notes and buttons. CopySizeTexts supplies the wording, while
 * VideoEstimates objects are made on the spot from the application model, so widgets and click
 * handlers keep only the model pointer and copies of the items. The model therefore has to outlive
 * them.
 */
#include "ui/inspector/EstimateSection.h"

#include "appmodel/inspector/CopySizeTexts.h"
#include "appmodel/AppModel.h"
#include "appmodel/VideoEstimates.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Typography.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// The strong tone has no case of its own and takes the primary ink through the default; its
// emphasis comes from the font weight chosen in addRows.
Ink inkOf(CopySizeTexts::Row::Tone tone) {
    switch (tone) {
    case CopySizeTexts::Row::Tone::secondary:
        return LabelTier::secondary;
    case CopySizeTexts::Row::Tone::green:
        return SystemColor::green;
    case CopySizeTexts::Row::Tone::orange:
        return SystemColor::orange;
    default:
        return LabelTier::primary;
    }
}

void addRows(QVBoxLayout* column, const std::vector<CopySizeTexts::Row>& rows) {
    for (const auto& row : rows)
        column->addWidget(new InspectorRow(qs(row.label), qs(row.text), std::nullopt, inkOf(row.tone),
                                           row.tone == CopySizeTexts::Row::Tone::strong ? QFont::DemiBold : QFont::Normal));
}

// The button is also the context object of its connection, so the action goes away with it. It is
// returned without a parent: the caller has to put it in a layout, which hands it to the widget
// that layout belongs to.
QPushButton* button(const QString& title, const QString& help, std::function<void()> action) {
    auto* b = new QPushButton(title);
    b->setToolTip(help);
    QObject::connect(b, &QPushButton::clicked, b, std::move(action));
    return b;
}

// Takes estimate, rough guess and run state at the moment of building. The rows come first, then
// one set of controls that fits the run state.
QWidget* single(const InspectorEnvironment& env, const MediaItem& item, const InspectorDensity& density) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    VideoEstimates store(*env.model);
    auto profile = env.model->enqueuer().videoProfile(item);
    auto estimate = store.estimate(item, profile);
    auto rough = CopySizeTexts::roughGuess(item, profile);
    auto result = CopySizeTexts::single(item, estimate, rough);
    addRows(column, result.rows);
    if (result.mayNotBeSmaller)
        column->addWidget(new InspectorNote(QObject::tr("May not be smaller than the original"), SystemColor::orange,
                                            "exclamationmark.triangle", density));
    // The click handlers run long after this function has returned, so they hold the model pointer
    // and a copy of the item, not the references passed in.
    auto* model = env.model;
    auto start = [model, item](EstimateMode mode, bool download) { VideoEstimates(*model).start(item, mode, download); };
    // Captures by reference, which is fine because it is only called before this function returns.
    // The handlers it creates outlive it and so copy start.
    auto buttons = [&] {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(button(qs(CopySizeTexts::quickTitle(estimate.has_value())),
                              QObject::tr("Chooses the quality setting on four 2-second samples, the same way the "
                                          "encoder does."),
                              [start] { start(EstimateMode::quick, false); }));
        auto* accurate = button(QObject::tr("Accurate Estimate"),
                                QObject::tr("Chooses the quality setting the same way, then measures the size on ten "
                                            "samples across the clip."),
                                [start] { start(EstimateMode::accurate, false); });
        // Disabled once the estimate at hand is already an accurate one. With no estimate or a
        // quick one it stays enabled, and the quick button is enabled in every case.
        accurate->setEnabled(!(estimate && estimate->mode == EstimateMode::accurate));
        row->addWidget(accurate);
        row->addStretch(1);
        column->addLayout(row);
    };
    auto state = store.state(item);
    using Kind = VideoEstimates::State::Kind;
    // No state and a failed run both offer the buttons, the latter below its message. A running
    // estimate replaces them with progress and Cancel, so no second run can be started from here.
    // Whatever state remains leads to the download button.
    if (!state) {
        buttons();
    } else if (state->kind == Kind::running) {
        auto* bar = new QProgressBar;
        bar->setRange(0, 1000);
        // The bar takes integers, so the fraction is scaled to thousandths and cut off: 0.4567
        // becomes 456 of 1000.
        bar->setValue(int(state->fraction * 1000));
        bar->setTextVisible(false);
        bar->setMaximumHeight(8);
        column->addWidget(bar);
        auto* line = new QHBoxLayout;
        line->addWidget(new InkLabel(qs(state->message), LabelTier::secondary, Typography::font(TextStyle::caption)));
        line->addStretch(1);
        auto* cancel = button(QObject::tr("Cancel"), {}, [model, item] { VideoEstimates(*model).cancel(item); });
        line->addWidget(cancel);
        column->addLayout(line);
    } else if (state->kind == Kind::failed) {
        column->addWidget(new InspectorNote(qs(state->message), SystemColor::red, "exclamationmark.triangle", density));
        buttons();
    } else {
        // The doubled ampersand shows as one, since Qt reads a single one as a shortcut mark. This
        // is the one place that starts an estimate with download set to true.
        auto* download = button(QObject::tr("Download && Estimate"), {}, [start] { start(EstimateMode::quick, true); });
        column->addWidget(download, 0, Qt::AlignLeft);
    }
    return content;
}

QWidget* finished(const EncodeJob& job) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    addRows(column, CopySizeTexts::finished(job).rows);
    return content;
}

// A warning gets the orange note with its symbol. Any other reason is plain secondary text, which
// must wrap because it can be longer than the inspector is wide.
QWidget* notCompressed(const CopySizeTexts::NotCompressed& texts, const InspectorDensity& density) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    addRows(column, texts.rows);
    if (texts.isWarning) {
        column->addWidget(new InspectorNote(qs(texts.note), SystemColor::orange, "exclamationmark.triangle", density));
    } else {
        auto* note = new InkLabel(qs(texts.note), LabelTier::secondary, Typography::font(TextStyle::callout));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    return content;
}

// Receives just the videos that can still be compressed, so the list may hold a single item or
// none even though several are selected.
QWidget* multiple(const InspectorEnvironment& env, const std::vector<MediaItem>& items) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    VideoEstimates store(*env.model);
    std::vector<CompressionEstimate> estimates;
    // Gets one entry per item, empty where no guess is possible, whereas estimates holds only the
    // items that have one. The two vectors therefore cannot be matched by index.
    std::vector<std::optional<std::int64_t>> guesses;
    int running = 0;
    for (const auto& item : items) {
        auto profile = env.model->enqueuer().videoProfile(item);
        if (auto e = store.estimate(item, profile)) estimates.push_back(*e);
        guesses.push_back(CopySizeTexts::roughGuess(item, profile));
        if (auto s = store.state(item); s && s->isRunning()) ++running;
    }
    // Guesses are passed on only when nothing has been measured. With three videos of which one
    // has an estimate, the call gets the count 3, that one estimate and an empty guess list, so
    // measured and guessed sizes are never mixed.
    addRows(column, CopySizeTexts::multiple(items.size(), estimates, estimates.empty() ? guesses : decltype(guesses){}));
    auto* model = env.model;
    // One running item is enough to swap the batch button for Stop, which is given no item list
    // and so is not limited to this selection.
    if (running > 0) {
        auto* line = new QHBoxLayout;
        line->addWidget(new Spinner);
        line->addWidget(
            new InkLabel(qs(CopySizeTexts::runningText(running)), LabelTier::secondary, Typography::font(TextStyle::caption)));
        line->addStretch(1);
        line->addWidget(button(QObject::tr("Stop"), {}, [model] { VideoEstimates(*model).stopAll(); }));
        column->addLayout(line);
    } else {
        column->addWidget(button(QObject::tr("Quick Estimate All"),
                                 QObject::tr("Encodes three samples of each video, one video at a time. Clips not on "
                                             "this computer are skipped."),
                                 [model, items] { VideoEstimates(*model).startAll(items, EstimateMode::quick); }),
                          0, Qt::AlignLeft);
    }
    return content;
}

} // namespace

// Chooses what the section shows and hands InspectorSection the builder for its content.
EstimateSection::EstimateSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items,
                                 InspectorDensity density, QWidget* parent)
    : QWidget(parent) {
    // Stays empty when several videos are selected, so the header then carries no size.
    std::optional<QString> summary;
    // A done video shows its real copy, not what one was expected to weigh; one that is never
    // compressed (unreadable, or processed earlier) says why instead of estimating a copy.
    std::optional<EncodeJob> done;
    std::optional<CopySizeTexts::NotCompressed> refused;
    // Several videos are estimated over those that can still be compressed.
    std::vector<MediaItem> estimable;
    {
        const MediaRowContext context = env.model->rowContext();
        if (items.size() == 1) {
            // A finished job is looked up first and wins over a refusal reason, so at most one of
            // done and refused is set. The job is copied because the builder needs it after this
            // block and its context have ended.
            if (const EncodeJob* job = context.finishedJob(items[0])) done = *job;
            else if (auto reason = context.notCompressedReason(items[0]))
                refused = CopySizeTexts::notCompressed(items[0], *reason);
        } else {
            for (const auto& item : items)
                if (!context.notCompressedReason(item)) estimable.push_back(item);
        }
    }
    // Finished, then refused, then estimated: the title and the builder below test in the same
    // order, and all three have to stay in step or the header would describe other content than
    // the body.
    if (done) {
        summary = qs(CopySizeTexts::finishedSummary(*done));
    } else if (refused) {
        summary = qs(refused->summary);
    } else if (items.size() == 1) {
        auto profile = env.model->enqueuer().videoProfile(items[0]);
        summary = qs(CopySizeTexts::summary(VideoEstimates(*env.model).estimate(items[0], profile),
                                           CopySizeTexts::roughGuess(items[0], profile)));
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString title = done ? tr("Copy Size") : refused ? qs(refused->title) : tr("Estimated Copy Size");
    // Everything is captured by value, because the constructor's reference parameters may be gone
    // when the builder runs.
    section_ = new InspectorSection(title, summary, "inspector.section.copySize", InspectorSection::Start::collapsed,
                                    env.viewSettings(), density, [env, items, done, refused, estimable](const InspectorDensity& d) {
                                        if (done) return finished(*done);
                                        if (refused) return notCompressed(*refused, d);
                                        // Decided by the number selected, not by the number
                                        // estimable: two videos of which one is refused still get
                                        // the totals view, over one item.
                                        return items.size() == 1 ? single(env, items[0], d) : multiple(env, estimable);
                                    });
    column->addWidget(section_);
    // Estimates that cannot be saved are lost at quit: say so, whether the section is open or not.
    if (const auto& error = VideoEstimates(*env.model).saveError())
        column->addWidget(new InspectorNote(qs(*error), SystemColor::red, "exclamationmark.triangle", density));
}

} // namespace shrinkwell
