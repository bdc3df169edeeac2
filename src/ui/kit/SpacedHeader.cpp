#include "ui/kit/SpacedHeader.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

namespace shrinkwell {

SpacedHeader::SpacedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // As a table's own header is: a click sorts by the column.
    setSectionsClickable(true);
}

void SpacedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    // The section as the style draws it (background, divider, sort arrow) without its title, then the
    // title inside the style's label room less the padding, shortened at its end when it must be.
    const QString title = std::exchange(option.text, QString());
    // The style's section puts back the painter's clip as it found it, and an unclipped painter comes
    // back clipped to nothing: the painter is saved around it.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    const QRect room = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).adjusted(padding, 0, -padding, 0);
    if (title.isEmpty() || room.width() < 1) return;
    painter->save();
    painter->setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter->drawText(room, int(option.textAlignment), painter->fontMetrics().elidedText(title, Qt::ElideRight, room.width()));
    painter->restore();
}

QSize SpacedHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Qt asks room for the sort arrow in every section; only the sorted one shows it, and the others'
    // room goes to the name column instead.
    if (isSortIndicatorShown() && logicalIndex != sortIndicatorSection())
        size.rwidth() -= size.height() + style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    size.rwidth() += 2 * padding;
    return size;
}

} // namespace shrinkwell
