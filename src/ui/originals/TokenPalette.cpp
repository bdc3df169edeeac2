/*
 * Builds the box of tiles and takes back chips dropped on it. The constructor makes the token
 * tiles first, then sorts them into one row per group, adds the text row and finally evens out the
 * label widths. Clicks and drops go straight to the editor model; the drag events here only switch
 * the highlight and accept or refuse the drag.
 */
#include "ui/originals/TokenPalette.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"
#include "ui/originals/FlowLayout.h"
#include "ui/originals/PaletteTile.h"
#include "ui/originals/TextChip.h"
#include "ui/originals/TokenChip.h"

#include <QDragEnterEvent>

#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace shrinkwell {

namespace {

// A row label in a column as wide as the widest label, then its tiles wrapping under the first tile,
// not under the label.
QWidget* paletteRow(const QString& title, const std::vector<PaletteTile*>& tiles, std::vector<SymbolLabel*>& labels) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* label = new SymbolLabel;
    label->set({}, LabelTier::primary, title, LabelTier::secondary);
    label->setFont(Typography::font(TextStyle::callout));
    // Collected for the caller, which can set the common width only once every row's label exists.
    labels.push_back(label);
    label->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(label, 0, Qt::AlignTop);
    auto* tileBox = new QWidget;
    auto* flow = new FlowLayout(6, 6, tileBox);
    for (auto* tile : tiles) flow->addWidget(tile);
    tileBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(tileBox, 1);
    return row;
}

} // namespace

// Each pair is the title shown and the text inserted. They differ for "Space", which is spelled
// out on the tile but inserts a single blank.
const std::vector<std::pair<QString, QString>>& TokenPalette::textTiles() {
    static const std::vector<std::pair<QString, QString>> tiles = {
        {"-", "-"}, {"_", "_"}, {"Space", " "}, {".", "."}, {"Text", "Text"}};
    return tiles;
}

QString TokenPalette::tokenHelp(NameToken token) {
    return tr("%1, e.g. \u201C%2\u201D. Drag it into a row or click to add.").arg(qs(title(token)), qs(example(token)));
}

QString TokenPalette::textHelp(const QString& title) {
    // Matched by title, so the free-text tile must keep the title "Text" in textTiles to get this
    // help.
    if (title == QStringLiteral("Text")) return tr("Your own text: click it in the row to change it");
    return tr("Separator \u201C%1\u201D").arg(title);
}

TokenPalette::TokenPalette(OriginalsLayoutEditorModel& model, QWidget* parent) : QFrame(parent), model_(model) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    // tokenTile uses the enum value as an index, so allNameTokens has to list the tokens in enum
    // order starting at 0. The group loop below already relies on these tiles.
    for (NameToken token : allNameTokens) {
        tokenTiles_.push_back(new PaletteTile(qs(DragPayload::token(token)), tokenHelp(token), [this, token] {
            // The focus is read at the click, not when the tile is built, so the part goes to
            // whichever row is current then.
            model_.insert(TemplatePart::token(token), model_.focus());
        }, new TokenChip(token, TokenChip::Place::palette)));
    }
    std::vector<SymbolLabel*> labels;
    for (NameTokenGroup group : allNameTokenGroups) {
        std::vector<PaletteTile*> tiles;
        // The loop variable hides the function of the same name, hence the qualified call. Tiles
        // keep their allNameTokens order within a group.
        for (NameToken token : allNameTokens)
            if (shrinkwell::group(token) == group) tiles.push_back(tokenTile(token));
        column->addWidget(paletteRow(qs(rawValue(group)), tiles, labels));
    }
    for (const auto& [title, text] : textTiles()) {
        // A named copy that both the payload and the click handler use; the handler keeps its own
        // copy after this loop ends.
        const std::string part = text.toStdString();
        textTiles_.push_back(new PaletteTile(qs(DragPayload::text(part)), textHelp(title), [this, part] {
            model_.insert(TemplatePart::text(part), model_.focus());
        }, new TextChip(title, TextChip::Place::palette)));
    }
    column->addWidget(paletteRow(tr("Text"), textTiles_, labels));
    // Two passes: the widest label must be known before any is fixed to it, so that all tile
    // columns start at the same x.
    int widest = 0;
    for (SymbolLabel* label : labels) widest = std::max(widest, label->sizeHint().width());
    for (SymbolLabel* label : labels) label->setFixedWidth(widest);
}

void TokenPalette::setTargeted(bool targeted) {
    targeted_ = targeted;
    update();
}

void TokenPalette::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(labelColor(palette(), LabelTier::quaternary, targeted_ ? 0.6 : 0.3));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    if (targeted_) {
        QColor red = Brand::color(SystemColor::red, palette());
        red.setAlphaF(0.6);
        QPen pen(red, 1.5);
        // Dash lengths count in pen widths, so dividing by 1.5 gives dashes of 5 and gaps of 3
        // pixels. The 0.75 inset below is half the pen, which keeps the outline inside the box.
        pen.setDashPattern({5 / 1.5, 3 / 1.5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
}

void TokenPalette::dragEnterEvent(QDragEnterEvent* event) {
    // A drag refused on entry brings no drop, so the highlight is set only for drags that carry
    // text.
    if (!event->mimeData()->hasText()) return event->ignore();
    event->acceptProposedAction();
    setTargeted(true);
}

void TokenPalette::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void TokenPalette::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here too.
    setTargeted(false);
    if (!event->mimeData()->hasText()) return event->ignore();
    event->acceptProposedAction();
    // Only a chip from a row means anything here: it leaves its row.
    model_.dropOnPalette(event->mimeData()->text().toStdString());
}

} // namespace shrinkwell
