#pragma once
// What assistive technology sees of the painted collection: a list whose children are its cells,
// each named by its spoken label and selectable, though no cell is a widget of its own.
#include "ui/collection/CollectionDataSource.h"

#include <QAccessibleWidget>

#include <string>
#include <unordered_map>

namespace shrinkwell {

class MediaCollectionView;

class MediaCollectionAccessible final : public QAccessibleWidget {
public:
    explicit MediaCollectionAccessible(MediaCollectionView* view);
    ~MediaCollectionAccessible() override;

    // Makes the collection's interface the one Qt hands out; once per process.
    static void install();
    // The cell's spoken label: name, size, badges, "saves …" and the status word, empty parts and
    // "—" left out, joined with ", ".
    static QString cellName(const CellContent& content);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    MediaCollectionView* view() const;

private:
    // Cell interfaces by row id, made on first ask and kept while the view lives.
    mutable std::unordered_map<std::string, QAccessible::Id> cells_;
};

} // namespace shrinkwell
