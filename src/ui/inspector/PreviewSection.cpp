/*
 * Builds the head of the inspector for one item as a single column: picture, name, facts, a note
 * for an unreadable file and risk badges. Everything is read from the item once, in the
 * constructor, so a changed item needs a new section. The picture's two signals are passed on to
 * the environment: one opens the selection preview, the other a preview window for the source.
 */
#include "ui/inspector/PreviewSection.h"

#include "ui/base/WindowRegistry.h"
#include "model/media/Format.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/kit/RiskBadge.h"
#include "appmodel/inspector/InspectorTools.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace shrinkwell {

// The parentheses tie the first separator to the duration, so an unreadable file starts straight
// with its size, as in "120 MB · 12 Mar 2024", without a leading dot.
std::string PreviewSection::factsLine(const MediaItem& item) {
    // A file that cannot be read has no length to show.
    return (item.cannotBeRead() ? "" : Format::duration(item.duration) + " \u00B7 ") + Format::bytes(item.originalBytes()) + " \u00B7 " +
           Format::date(item.creationDate);
}

PreviewSection::PreviewSection(const InspectorEnvironment& env, const MediaItem& item, InspectorDensity density,
                               QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    // While the in-window viewer shows this very item, its stage is the picture; a file that cannot be
    // read has none, and says why below its name instead.
    const bool unreadable = item.cannotBeRead();
    // When this is skipped picture_ stays null, so users of picture() have to check it.
    if (!env.viewerShows({item}) && !unreadable) {
        picture_ = new InspectorPreview(env.thumbnails);
        picture_->setSymbol("film");
        picture_->setPictureHeight(density.level == InspectorDensity::Level::compact ? 116 : 180);
        picture_->setSource(item.source);
        // The environment is captured by value, because the reference passed in may be gone by the
        // time the signal arrives.
        connect(picture_, &InspectorPreview::previewSelection, this, [env] {
            if (env.previewSelection) env.previewSelection();
        });
        connect(picture_, &InspectorPreview::openWindow, this, [windows = env.windows](const MediaSource& source) {
            if (windows) windows->previews.open(source);
        });
        column->addWidget(picture_);
    }

    auto* name = new InkLabel(QString::fromStdString(item.filename), LabelTier::primary,
                              Typography::font(TextStyle::headline, QFont::DemiBold));
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
    auto* facts = new InkLabel(QString::fromStdString(factsLine(item)), LabelTier::secondary,
                               Typography::font(TextStyle::body));
    facts->useFigures();
    column->addWidget(facts);
    if (unreadable)
        column->addWidget(new InspectorNote(QString::fromStdString(item.metadata.message), SystemColor::orange,
                                            "exclamationmark.triangle", density));

    // The row is added only when there are risks, as an empty one would still take up the column's
    // spacing.
    if (!item.risks.empty()) {
        auto* badges = new QHBoxLayout;
        badges->setSpacing(6);
        // Fetched once and shared by all badges of the row.
        auto tools = InspectorTools::shippedTools();
        for (const auto& risk : item.risks) {
            auto* badge = new RiskBadge;
            badge->setRisk(risk, tools);
            badges->addWidget(badge);
        }
        badges->addStretch(1);
        column->addLayout(badges);
    }
}

} // namespace shrinkwell
