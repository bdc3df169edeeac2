#pragma once
// Sending drags to the layout editor's drop targets without a window system drag, and reading a
// row's parts, for the layout QtTests.
#include "appmodel/layout/OriginalsLayoutEditorModel.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QWidget>

namespace shrinkwell::test {

// Enters `target` and moves to `at` with `text` as the dragged plain text (none: no text at all).
inline void layoutDragOver(QWidget* target, QPoint at, const QMimeData& data) {
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
}

inline void layoutDragLeave(QWidget* target) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target, &leave);
}

// Returns whether the target took the drop.
inline bool layoutDrop(QWidget* target, QPoint at, const QMimeData& data) {
    layoutDragOver(target, at, data);
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

inline QMimeData* layoutPayload(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

} // namespace shrinkwell::test
