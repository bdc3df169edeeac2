/*
 * Draws the column titles and turns a click on one into a sort request. Painting and hit testing
 * both ask for the title rectangles afresh, so they follow the shared column layout without a copy
 * of it. A click changes nothing here: the arrow moves once the owner answers the signal with a
 * new sort.
 */
#include "ui/collection/ListHeader.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Typography.h"

#include <QMouseEvent>
#include <QPainter>

namespace shrinkwell {

// The columns are held by reference and must outlive the header.
ListHeader::ListHeader(const ListColumns& columns, QWidget* parent) : QWidget(parent), columns_(columns) {
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
}

void ListHeader::setSort(MediaSort sort) {
    if (sort == sort_) return;
    sort_ = sort;
    update();
}

QString ListHeader::titleText(MediaSortKey key, const QString& title) const {
    if (key != sort_.key) return title;
    return title + (sort_.ascending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193"));
}

std::vector<ListHeader::Title> ListHeader::titles() const {
    std::vector<Title> out;
    // The 66 is where the name text starts in a row, so with a name width of 240 the title runs
    // from 12 to 306, short of the first value column at 320.
    out.push_back({MediaSortKey::name, QStringLiteral("Name"),
                   QRectF(ListColumns::nameLeft, 3, columns_.nameWidth() + 66 - ListColumns::nameLeft, height - 6), false});
    for (const auto& column : columns_.visible())
        out.push_back({column.key, column.title, QRectF(column.x, 3, column.width, height - 6), column.trailing});
    return out;
}

QFont ListHeader::titleFont(MediaSortKey key) const {
    return Typography::font(TextStyle::footnote, key == sort_.key ? QFont::DemiBold : QFont::Normal);
}

void ListHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& p = palette();
    painter.fillRect(rect(), p.color(QPalette::Base));
    for (const Title& title : titles()) {
        const bool sorted = title.key == sort_.key;
        const QFont font = titleFont(title.key);
        painter.setFont(font);
        painter.setPen(labelColor(p, sorted ? LabelTier::primary : LabelTier::secondary));
        const QString text = titleText(title.key, title.title);
        // The arrow is part of the text and is the first thing cut in a narrow column.
        painter.drawText(title.rect, (title.trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text, Qt::ElideRight, title.rect.width()));
    }
    painter.fillRect(QRectF(0, height - 1, width(), 1), labelColor(p, LabelTier::quaternary));
}

void ListHeader::mousePressEvent(QMouseEvent* event) {
    // The rectangles do not touch, so a press in the gap between two columns asks for nothing.
    for (const Title& title : titles())
        if (title.rect.contains(event->position())) {
            Q_EMIT sortRequested(title.key);
            return;
        }
}

} // namespace shrinkwell
