#pragma once
// The layout of an inspector column: its content scrolls, its footer stays at the bottom on a bar.
#include "ui/kit/ColumnScrollArea.h"

#include <QWidget>

class QVBoxLayout;

namespace shrinkwell {

// A bar along the bottom of a column with a divider on top; its content is a centred column.
class InspectorFooter : public QWidget {
    Q_OBJECT

public:
    explicit InspectorFooter(QWidget* parent = nullptr);
    void addWidget(QWidget* widget);
    // Spans the footer's width instead of being centred.
    void addFullWidth(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// The column asks for the width its content needs at the least (a larger font widens it): the content
// scrolls only vertically, so anything narrower would cut it at the right.
class InspectorScaffold : public QWidget {
    Q_OBJECT

public:
    explicit InspectorScaffold(QWidget* parent = nullptr);

    // The scrolling column: left-aligned items 14 apart.
    void addContent(QWidget* widget);
    InspectorFooter* footer() const { return footer_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    QScrollArea* scroll_;
    QVBoxLayout* content_;
    InspectorFooter* footer_;
};

} // namespace shrinkwell
