/*
 * Turns one template field of the model into a row of chips and sends the user's edits back to the
 * model. Clicks, removals and drops call the model, whose change signal leads to refresh(), which
 * updates the tiles, the text pop-up and the border. Tiles are reused by position and never
 * deleted on a change, because a drag may still be running from one of them. Hover state places a
 * single remove button shared by all chips.
 */
#include "ui/originals/TemplateFieldView.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"
#include "ui/originals/FlowLayout.h"
#include "ui/originals/PaletteTile.h"
#include "ui/originals/SymbolButton.h"
#include "ui/originals/TextChip.h"
#include "ui/originals/TextPartEditor.h"
#include "ui/originals/TokenChip.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>

namespace shrinkwell {

namespace {

// A part that is not a token is taken to hold text; asText() is dereferenced without a test.
QWidget* chipLabel(const TemplatePart& part) {
    if (const NameToken* token = part.asToken()) return new TokenChip(*token, TokenChip::Place::field);
    return new TextChip(qs(*part.asText()), TextChip::Place::field);
}

} // namespace

TemplateFieldView::TemplateFieldView(OriginalsLayoutEditorModel& model, TemplateField field, QString placeholder,
                                     QWidget* parent)
    : QWidget(parent), model_(model), field_(std::move(field)) {
    setAcceptDrops(true);
    setMinimumHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(field_.isName() ? tr("File name") : tr("Folder level"));
    flow_ = new FlowLayout(4, 6, this);
    flow_->setContentsMargins(8, 6, 8, 6);
    placeholder_ = new SymbolLabel;
    placeholder_->set({}, LabelTier::primary, placeholder, LabelTier::tertiary);
    placeholder_->setFont(Typography::font(TextStyle::callout));
    placeholder_->setContentsMargins(0, 4, 0, 4);
    flow_->addWidget(placeholder_);

    remove_ = new SymbolButton("xmark.circle.fill", LabelTier::secondary, {}, this);
    remove_->setIconSize(QSize(12, 12));
    remove_->setFixedSize(16, 16);
    remove_->setAccessibleName(tr("Remove"));
    remove_->setToolTip(tr("Remove"));
    remove_->hide();
    // The button is a child of the row, not of the chip, so its leave events have to be watched
    // here to end the hover.
    remove_->installEventFilter(this);
    connect(remove_, &QToolButton::clicked, this, [this] {
        // One button serves the whole row, so the chip to remove is looked up at the click.
        if (hovered_) model_.remove(*hovered_, field_);
    });

    observer_ = model_.changed.connect([this] { refresh(); });
    refresh();
}

TemplateFieldView::~TemplateFieldView() {
    // Disconnected first, so nothing that happens while the pop-up closes can refresh a
    // half-destroyed row. The flag keeps the closed handler from ending the edit in the model.
    observer_.disconnect();
    if (editor_) {
        closingEditor_ = true;
        editor_->close();
    }
}

// The row stands out when it has the model's focus or while a drag hovers over it.
bool TemplateFieldView::isHighlighted() const { return model_.focus() == field_ || insertion_.has_value(); }

PaletteTile* TemplateFieldView::chip(int index) const {
    return index >= 0 && index < chipCount() ? tiles_[index] : nullptr;
}

// The editor and the border are updated even when the parts are equal, since focus and editing can
// change on their own.
void TemplateFieldView::refresh() {
    auto parts = model_.parts(field_);
    if (parts != parts_) showParts(parts);
    syncEditor();
    update();
}

// Tile i always stands for part i, which is why the handlers can capture the index once. A shorter
// row hides its spare tiles; a longer one shows them again before making new ones.
void TemplateFieldView::showParts(const std::vector<TemplatePart>& parts) {
    for (size_t i = 0; i < parts.size(); ++i) {
        const int index = static_cast<int>(i);
        if (i >= tiles_.size()) {
            auto* tile = new PaletteTile({}, {}, {}, chipLabel(parts[i]));
            tile->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(tile, &PaletteTile::customContextMenuRequested, this,
                    [this, index, tile](QPoint at) { showMenu(index, tile->mapToGlobal(at)); });
            connect(tile, &PaletteTile::entered, this, [this, index] { setHovered(index); });
            connect(tile, &PaletteTile::left, this, [this, index] {
                // Moving onto the remove button keeps the chip hovered.
                if (hovered_ == index && !pointerOver(remove_)) setHovered(std::nullopt);
            });
            tiles_.push_back(tile);
            // A position past the old parts means a hidden tile with an outdated label. After
            // going from 3 parts to 2 and back to 3, tile 2 gets a fresh label even if the part is
            // the same as before.
            flow_->addWidget(tile);
        } else if (i >= parts_.size() || parts_[i] != parts[i]) {
            tiles_[i]->setLabel(chipLabel(parts[i]));
        }
        PaletteTile* tile = tiles_[i];
        tile->setPayload(qs(DragPayload::part(field_, index)));
        // A click on text opens its editor, while a click on a token only focuses the row. The
        // action is set anew each time because a reused tile may change from one kind to the
        // other.
        if (parts[i].asText())
            tile->setAction([this, index] { model_.beginEditing(field_, index); });
        else
            tile->setAction([this] { model_.setFocus(field_); });
        tile->setCursor(parts[i].asText() ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        tile->show();
    }
    for (size_t i = parts.size(); i < tiles_.size(); ++i) tiles_[i]->hide();
    parts_ = parts;
    placeholder_->setVisible(parts_.empty());
    // A hovered chip that no longer exists is forgotten before the remove button is placed.
    if (hovered_ && *hovered_ >= chipCount()) hovered_.reset();
    flow_->invalidate();
    // Runs the layout now instead of at the next event, because the remove button is placed from
    // the tile's geometry.
    flow_->activate();
    placeRemoveButton();
}

void TemplateFieldView::syncEditor() {
    const auto& editing = model_.editing();
    // The index is checked against this row's current parts, so an edit that points past the end
    // or at a token opens nothing.
    const bool mine = editing && editing->field == field_ && editing->index >= 0 && editing->index < chipCount() &&
                      parts_[editing->index].asText();
    if (mine && !editor_) openEditor(editing->index);
    if (!mine && editor_) {
        // The flag marks a close that follows the model, so the closed handler doesn't call
        // finishEditing() on an edit that has already ended or moved elsewhere.
        closingEditor_ = true;
        editor_->close();
        closingEditor_ = false;
        editor_ = nullptr;
    }
}

void TemplateFieldView::openEditor(int index) {
    const int at = index;
    editor_ = new TextPartEditor(qs(*parts_[index].asText()), [this, at](const QString& text) {
        // The row may have changed under the pop-up; a part that is gone takes nothing.
        auto row = model_.parts(field_);
        if (at < 0 || at >= static_cast<int>(row.size())) return;
        row[at] = TemplatePart::text(text.toStdString());
        model_.setRaw(row, field_);
    }, this);
    connect(editor_, &TextPartEditor::closed, this, [this] {
        if (closingEditor_) return;
        // Forgotten before finishEditing(), so that a refresh set off by it finds no editor left
        // to close.
        editor_ = nullptr;
        const auto& editing = model_.editing();
        // Only an edit that is still in this row is finished; one already begun in another row
        // goes on.
        if (editing && editing->field == field_) model_.finishEditing();
    });
    connect(editor_, &TextPartEditor::submitted, this, [this] {
        if (submit_) submit_();
    });
    // A chip that was just added has no final place until the layout runs, and the pop-up is
    // anchored to it.
    flow_->activate();
    editor_->popUp(tiles_[index]);
}

// The geometry is in the row's coordinates, so this works only for direct children of the row.
bool TemplateFieldView::pointerOver(const QWidget* widget) const {
    return widget && widget->isVisible() && widget->geometry().contains(mapFromGlobal(QCursor::pos()));
}

bool TemplateFieldView::eventFilter(QObject* watched, QEvent* event) {
    // Counterpart of the tile's left handler: the button overlaps its chip, and going from one to
    // the other in either direction must not hide it.
    if (watched == remove_ && event->type() == QEvent::Leave && hovered_ && !pointerOver(chip(*hovered_)))
        setHovered(std::nullopt);
    return QWidget::eventFilter(watched, event);
}

void TemplateFieldView::setHovered(std::optional<int> index) {
    hovered_ = index;
    placeRemoveButton();
}

void TemplateFieldView::placeRemoveButton() {
    PaletteTile* tile = hovered_ ? chip(*hovered_) : nullptr;
    if (!tile) {
        remove_->hide();
        return;
    }
    // At the chip's top-trailing corner, 5 points out to the right and up.
    const QRect frame = tile->geometry();
    // A chip at x 52 and 60 wide ends at 112; the 16-wide button goes to 112 + 5 - 16 = 101 and so
    // reaches 117.
    remove_->move(frame.right() + 1 + 5 - remove_->width(), frame.top() - 5);
    remove_->show();
    // Tiles created after the button would otherwise be stacked above it.
    remove_->raise();
}

void TemplateFieldView::showMenu(int index, QPoint at) {
    QMenu menu(this);
    menu.addAction(tr("Remove"), this, [this, index] { model_.remove(index, field_); });
    menu.exec(at);
}

std::map<int, QRect> TemplateFieldView::frames() const {
    std::map<int, QRect> out;
    for (int i = 0; i < chipCount(); ++i) out[i] = tiles_[i]->geometry();
    return out;
}

// Finds the first chip, in reading order, that the point comes before; count means the end. With
// chips at x 8 (40 wide) and x 52 (60 wide) on one line, x = 30 is past the first middle, 28, but
// before the second, 82, so the result is 1.
int TemplateFieldView::insertionIndex(QPoint point, const std::map<int, QRect>& frames, int count) {
    for (int i = 0; i < count; ++i) {
        auto it = frames.find(i);
        if (it == frames.end()) continue;
        const QRect& f = it->second;
        // The chip starts on a lower line than the point, so the drop belongs at the end of the
        // line above, which is the same index.
        if (point.y() < f.top()) return i;
        const int bottom = f.top() + f.height();
        // Up to 3 pixels below a chip still count as its line.
        if (point.y() <= bottom + 3 && point.x() < f.left() + f.width() / 2.0) return i;
    }
    return count;
}

// The caret goes just before the chip at the index, or else just after the one preceding it: after
// a chip at x 52 and 60 wide, it is at 113. An empty row has neither and uses a fixed spot.
QRect TemplateFieldView::caretRect(int index, const std::map<int, QRect>& frames) {
    if (auto it = frames.find(index); it != frames.end())
        return {it->second.left() - 3, it->second.top(), 3, it->second.height()};
    if (auto it = frames.find(index - 1); it != frames.end())
        return {it->second.left() + it->second.width() + 1, it->second.top(), 3, it->second.height()};
    return {8, 7, 3, 20};
}

void TemplateFieldView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool strong = isHighlighted();
    const double line = strong ? 1.5 : 1.0;
    // Moved in by half the line width, 0.75 for the strong border, so the stroke is not clipped at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.setBrush(palette().color(QPalette::Base));
    p.setPen(QPen(strong ? Brand::accent(palette()) : labelColor(palette(), LabelTier::quaternary, 2.0), line));
    p.drawRoundedRect(box, 8, 8);
    if (insertion_) {
        const QRect caret = caretRect(*insertion_, frames());
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::accent(palette()));
        p.drawRoundedRect(QRectF(caret.left(), caret.top(), 2.5, caret.height()), 1.25, 1.25);
    }
}

// A left press on a chip is taken by its tile; other buttons pass through it and focus the row
// from here.
void TemplateFieldView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    model_.setFocus(field_);
}

void TemplateFieldView::dragEnterEvent(QDragEnterEvent* event) {
    // Only text can be a payload; anything else is refused before a caret is shown.
    if (!event->mimeData()->hasText()) return event->ignore();
    insertion_ = insertionIndex(event->position().toPoint(), frames(), chipCount());
    event->acceptProposedAction();
    update();
}

void TemplateFieldView::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) return event->ignore();
    insertion_ = insertionIndex(event->position().toPoint(), frames(), chipCount());
    // Asks for a move whatever the source proposes; tiles offer both move and copy.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    update();
}

void TemplateFieldView::dragLeaveEvent(QDragLeaveEvent*) {
    insertion_.reset();
    update();
}

void TemplateFieldView::dropEvent(QDropEvent* event) {
    // Where it lands is fixed by where it was let go.
    const int index = insertionIndex(event->position().toPoint(), frames(), chipCount());
    insertion_.reset();
    update();
    const QString payload = event->mimeData()->text();
    if (!event->mimeData()->hasText() || payload.isEmpty()) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Comes last, after the event is answered and the caret cleared, because the model's change
    // may rebuild this row at once.
    model_.drop(payload.toStdString(), field_, index);
}

} // namespace shrinkwell
