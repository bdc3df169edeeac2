/*
 * Supplies the information section for one video and its counterpart for several. Both classes do
 * all their work in the call to the InspectorSection constructor: they pass a title, a summary
 * worked out at once, and a builder that assembles the content from VideoInfoTexts. The builders
 * capture the environment and the items by value, so they do not depend on the constructor's
 * arguments staying alive.
 */
#include "ui/inspector/InfoSection.h"

#include "appmodel/inspector/VideoInfoTexts.h"
#include "appmodel/jobs/JobsModel.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/ConsequenceNote.h"
#include "ui/kit/FileActions.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/inspector/ShadowedThumbnail.h"
#include "ui/kit/ThumbnailView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>

namespace shrinkwell {

namespace {

// Returns null when there is nothing to report about reading the file, so the caller must check
// before adding it. Whether the prober is running is part of what decides the status.
QWidget* metadataBlock(const InspectorEnvironment& env, const MediaItem& item) {
    auto status = VideoInfoTexts::metadataStatus(item, env.model->prober().isRunning());
    if (!status) return nullptr;
    auto* block = new QWidget;
    // Failure is handled completely and returned here, because a widget can hold only one layout
    // and the other case installs a row instead of a column.
    if (status->isFailure) {
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new InspectorNote(qs(status->text), SystemColor::orange, "exclamationmark.triangle"));
        if (status->canRetry) {
            auto* retry = new QPushButton(QObject::tr("Try Again"));
            // The path is copied since item is only a reference here, and the block as context
            // ends the connection when the content is torn down.
            QObject::connect(retry, &QPushButton::clicked, block,
                             [model = env.model, path = item.source.value] { model->localLibrary().retry({path}); });
            column->addWidget(retry, 0, Qt::AlignLeft);
        }
        return block;
    }
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The text appears with or without the spinner, which is added only while work is going on.
    if (status->busy) row->addWidget(new Spinner);
    row->addWidget(new InkLabel(qs(status->text), LabelTier::secondary, Typography::font(TextStyle::body)));
    row->addStretch(1);
    return block;
}

// Meant for items whose source is a local file, which the caller checks, because the source value
// is read as a path.
QWidget* locationRow(const MediaItem& item) {
    const std::filesystem::path path(item.source.value);
    // A link in the palette's link colour, which follows light and dark.
    auto* link = new LinkButton(qs(path.parent_path().filename().string()));
    link->setToolTip(qs(item.source.value));
    QObject::connect(link, &QToolButton::clicked, link, [file = item.source.value] { FileActions::reveal(qs(file)); });
    return new InspectorRow(QObject::tr("Location"), link);
}

} // namespace

// Puts the reading state first, then the facts, and after them the rows that apply only to some
// videos.
InfoSection::InfoSection(const InspectorEnvironment& env, const MediaItem& item, InspectorDensity density, QWidget* parent)
    : InspectorSection(
          tr("Video Information"), qs(VideoInfoTexts::summary(item)), infoSectionKey, Start::collapsed,
          env.viewSettings(), density,
          [env, item](const InspectorDensity& d) {
              auto* content = new QWidget;
              auto* column = new QVBoxLayout(content);
              column->setContentsMargins(0, 0, 0, 0);
              if (auto* status = metadataBlock(env, item)) column->addWidget(status);
              column->addWidget(new InfoGrid(VideoInfoTexts::pairs(item), d));
              if (item.source.isFile()) column->addWidget(locationRow(item));
              // Existing copies take precedence: a video that has some and also counts as
              // processed earlier gets only the "Compressed" row.
              if (auto copies = VideoInfoTexts::compressedQualities(item, env.model->jobs().completed()))
                  column->addWidget(new InspectorRow(tr("Compressed"), qs(*copies),
                                                     tr("Copies of this original in Completed, oldest first, by quality.")));
              else if (env.model->enqueuer().isProcessedEarlier(item))
                  column->addWidget(new InspectorRow(tr("Status"), tr("Processed earlier")));
              // Adds one note per matching risk, so a video with two Dolby Vision risks gets two.
              // Other kinds of risk are passed over here.
              for (const auto& risk : item.risks)
                  if (risk.kind == MediaRisk::Kind::dolbyVision) {
                      auto* note = new ConsequenceNote;
                      note->setRisk(risk);
                      column->addWidget(note);
                  }
              return content;
          },
          parent) {}

// Works out the selection facts twice: here for the count in the header, and again in the builder
// for the rows.
MultiSelectionSection::MultiSelectionSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items,
                                             InspectorDensity density, QWidget* parent)
    : InspectorSection(
          tr("Selection"), qs(VideoInfoTexts::selection(items).count), infoSectionKey, Start::expanded,
          env.viewSettings(), density,
          [env, items](const InspectorDensity&) {
              auto facts = VideoInfoTexts::selection(items);
              auto* content = new QWidget;
              auto* column = new QVBoxLayout(content);
              column->setContentsMargins(0, 0, 0, 0);
              std::vector<MediaSource> first;
              // Only the first five sources go to the strip. With twelve selected, five are handed
              // over while the count and totals still cover all twelve.
              for (std::size_t i = 0; i < items.size() && i < 5; ++i) first.push_back(items[i].source);
              column->addWidget(new ThumbnailStrip(env.thumbnails, first, {}));
              column->addWidget(new InspectorRow(tr("Selected"), qs(facts.count)));
              column->addWidget(new InspectorRow(tr("Total size"), qs(facts.totalSize)));
              column->addWidget(new InspectorRow(tr("Total duration"), qs(facts.totalDuration)));
              // Present only when the selection gives cause for it; one note then stands for all
              // the videos.
              if (facts.dolbyVisionNote)
                  column->addWidget(
                      new InspectorNote(qs(*facts.dolbyVisionNote), SystemColor::orange, "exclamationmark.triangle.fill"));
              return content;
          },
          parent) {}

} // namespace shrinkwell
