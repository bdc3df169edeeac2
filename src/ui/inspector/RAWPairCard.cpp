/*
 * Lays out a card for a photo that consists of a RAW pair. A header row carries the title and an
 * info button, whose text depends on the RAW setting and the handling of originals. Below it each
 * part returned by rawPairParts() gets a row with its kind on a plate, its name and its size.
 */
#include "ui/inspector/RAWPairCard.h"

#include "appmodel/inspector/RAWPairTexts.h"
#include "model/media/Format.h"
#include "ui/inspector/InkLabel.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// The short kind in front of a file's name, on a small rounded plate.
class KindBadge : public InkLabel {
public:
    explicit KindBadge(const QString& kind)
        : InkLabel(kind, LabelTier::secondary, Typography::font(TextStyle::caption, QFont::DemiBold)) {
        setAlignment(Qt::AlignCenter);
        // Short kinds still get a plate of 34 pixels, so the names after them start at the same
        // place as long as no kind needs more.
        setMinimumWidth(34);
        setContentsMargins(4, 2, 4, 2);
    }

protected:
    // Paints the plate first and then lets the label draw its text on top.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(plate, labelColor(palette(), LabelTier::quaternary));
        // The base class opens its own painter on this widget, and Qt allows only one active
        // painter per device, so this one has to finish first.
        painter.end();
        InkLabel::paintEvent(event);
    }
};

} // namespace

RAWPairCard::RAWPairCard(const PhotoCandidate& photo, bool includeRAW, const OriginalsHandling& originals, QWidget* parent)
    : InspectorCard(parent) {
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* title = new SymbolLabel;
    title->set("r.square.on.square", LabelTier::secondary, qs(photo.rawPairTitle()), LabelTier::secondary);
    title->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(new InfoButton(qs(RAWPairTexts::info(photo, includeRAW, originals))));
    column()->addLayout(header);
    for (const auto& part : photo.rawPairParts()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new KindBadge(qs(RAWPairTexts::fileKind(part))));
        auto* name = new InkLabel(qs(RAWPairTexts::name(part)), part.filename.empty() ? Ink(LabelTier::secondary)
                                                                                     : Ink(LabelTier::primary),
                                  Typography::font(TextStyle::body));
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        name->elideMiddle();
        // The stretch gives the name all spare width, which pushes the sizes to the right edge of
        // the card.
        row->addWidget(name, 1);
        row->addSpacing(6);
        auto* size = new InkLabel(qs(Format::bytes(part.sizeBytes)), LabelTier::secondary, Typography::font(TextStyle::body));
        size->useFigures();
        row->addWidget(size);
        column()->addLayout(row);
    }
}

} // namespace shrinkwell
