#include "ui/browser/ListSearchField.h"

#include "lists/MediaListModel.h"

#include <algorithm>

namespace shrinkwell {

ListSearchField::ListSearchField(MediaListModel& list, QWidget* parent) : QLineEdit(parent), list_(list) {
    setPlaceholderText(tr("Search by name"));
    setClearButtonEnabled(true);
    // Shrinks in a narrow toolbar down to its placeholder and the clear button, never below.
    const QFontMetrics metrics = fontMetrics();
    setMinimumWidth(metrics.horizontalAdvance(placeholderText()) + 2 * metrics.height() + 12);
    setMaximumWidth(std::max(200, minimumWidth()));
    setText(QString::fromStdString(list_.search()));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { list_.setSearch(text.toStdString()); });
    watch_ = list_.stateChanged.connect([this] {
        if (text().toStdString() != list_.search()) setText(QString::fromStdString(list_.search()));
    });
}

} // namespace shrinkwell
