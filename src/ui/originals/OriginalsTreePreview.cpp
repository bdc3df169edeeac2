/*
 * Plans a folder tree from a layout and samples and paints it as a scrolling list. show() gets the
 * rows from OriginalsPreview::tree and passes them to TreeRowsView, which owns them. Size hint,
 * tooltip lookup and painting all work from the same row height plus spacing, so they must change
 * together.
 */
#include "ui/originals/OriginalsTreePreview.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {
constexpr int sidePadding = 12;
// Added once for each level of depth, so a row at depth 2 starts at 12 + 2 * 16 = 44.
constexpr int indent = 16;
constexpr int iconWidth = 18;
constexpr int iconGap = 6;
constexpr int verticalPadding = 3;
constexpr int rowSpacing = 1;
} // namespace

QString OriginalsTreePreview::help(SampleSource source) {
    if (source == SampleSource::library)
        return tr("Recent photos and videos from your library, laid out with this template. Camera names appear for "
                  "items already on this computer.");
    return tr("Sample photos and videos. Scan your library to see your own here.");
}

OriginalsTreePreview::OriginalsTreePreview(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 10);
    header->setSpacing(6);
    auto* title = new QLabel(tr("Example"));
    title->setFont(Typography::font(TextStyle::headline, QFont::DemiBold));
    header->addWidget(title);
    // The demo text stands until the first show() names the real source.
    info_ = new InfoButton(help(SampleSource::demo));
    header->addWidget(info_);
    header->addStretch(1);
    column->addLayout(header);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // No sideways scrolling is needed, because rows cut their titles to the width they get.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the row width, and so the cut titles, the same whether the
    // tree is short or long.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setBackgroundRole(QPalette::Base);
    list_ = new TreeRowsView;
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
}

void OriginalsTreePreview::show(const OriginalsLayout& layout, const std::vector<OriginalsLayout::Sample>& samples,
                                SampleSource source) {
    info_->setText(help(source));
    list_->setRows(OriginalsPreview::tree(layout, samples));
}

const std::vector<TreeRow>& OriginalsTreePreview::rows() const { return list_->rows(); }

TreeRowsView::TreeRowsView(QWidget* parent) : QWidget(parent) {
    setFont(Typography::font(TextStyle::body));
    // The fixed vertical policy makes the size hint binding, so a long tree scrolls instead of
    // being squeezed into the viewport.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TreeRowsView::setRows(std::vector<TreeRow> rows) {
    // Equal rows cost no new layout or repaint, so show() may be called freely.
    if (rows == rows_) return;
    rows_ = std::move(rows);
    // The height hint depends on the row count, so the scroll area has to ask for it again.
    updateGeometry();
    update();
}

int TreeRowsView::rowHeight() const { return fontMetrics().height() + 2 * verticalPadding; }

QSize TreeRowsView::sizeHint() const {
    const int count = static_cast<int>(rows_.size());
    // Spacing lies only between rows, and 16 pixels stay free below the last. Three rows of 22
    // need 66 + 2 + 16 = 84; with no rows, max() keeps the spacing from going negative.
    return {200, count * rowHeight() + std::max(0, count - 1) * rowSpacing + 16};
}

bool TreeRowsView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // With rows of 22 and a spacing of 1, y = 50 gives 50 / 23 = 2, the third row. The gap
        // under a row counts as part of that row.
        const int index = help->pos().y() / (rowHeight() + rowSpacing);
        if (index >= 0 && index < static_cast<int>(rows_.size()))
            QToolTip::showText(help->globalPos(), qs(rows_[index].title), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TreeRowsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont regular = font();
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    // Inks are taken from the palette at each paint, so they follow a switch between light and
    // dark.
    QColor folderInk = Brand::color(SystemColor::blue, palette());
    folderInk.setAlphaF(0.85);
    const QColor fileInk = labelColor(palette(), LabelTier::secondary);
    const int h = rowHeight();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const TreeRow& row = rows_[i];
        const int top = static_cast<int>(i) * (h + rowSpacing);
        const int left = sidePadding + indent * row.depth;
        const bool isFile = row.kind == TreeRow::Kind::file;
        const int iconSide = 14;
        Symbols::icon(qs(row.symbol()), isFile ? fileInk : folderInk)
            .paint(&p, QRect(left + (iconWidth - iconSide) / 2, top + (h - iconSide) / 2, iconSide, iconSide));
        p.setFont(row.kind == TreeRow::Kind::root ? bold : regular);
        p.setPen(labelColor(palette(), LabelTier::primary));
        // At depth 2 in a width of 300 the text starts at 44 + 18 + 6 = 68 and is 220 wide, ending
        // 12 short of the right edge.
        const QRect text(left + iconWidth + iconGap, top, width() - left - iconWidth - iconGap - sidePadding, h);
        // The title is measured with the painter's current font, so the bold root is cut by its
        // bold width.
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(qs(row.title), Qt::ElideMiddle, text.width()));
    }
}

} // namespace shrinkwell
