#pragma once
// The column titles above the list; the sorted column carries an arrow, a click asks to sort.
#include "lists/MediaSort.h"
#include "ui/collection/ListColumns.h"

#include <QWidget>

#include <functional>

namespace shrinkwell {

class ListHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;

    ListHeader(const ListColumns& columns, QWidget* parent = nullptr);

    void setSort(MediaSort sort);
    const MediaSort& sort() const { return sort_; }
    // The title texts shown, with the arrow on the sorted one.
    QString titleText(MediaSortKey key, const QString& title) const;

    struct Title {
        MediaSortKey key;
        QString title;
        QRectF rect;
        bool trailing;
    };
    // Where each column's title lies, and the font it is drawn in.
    std::vector<Title> titles() const;
    QFont titleFont(MediaSortKey key) const;

Q_SIGNALS:
    void sortRequested(MediaSortKey key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const ListColumns& columns_;
    MediaSort sort_;
};

} // namespace shrinkwell
