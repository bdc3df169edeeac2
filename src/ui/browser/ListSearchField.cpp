#include "ui/browser/ListSearchField.h"

#include "lists/MediaListModel.h"

namespace shrinkwell {

ListSearchField::ListSearchField(MediaListModel& list, QWidget* parent) : QLineEdit(parent), list_(list) {
    setPlaceholderText(tr("Search by name"));
    setClearButtonEnabled(true);
    setFixedWidth(200);
    setText(QString::fromStdString(list_.search()));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { list_.setSearch(text.toStdString()); });
    watch_ = list_.stateChanged.connect([this] {
        if (text().toStdString() != list_.search()) setText(QString::fromStdString(list_.search()));
    });
}

} // namespace shrinkwell
