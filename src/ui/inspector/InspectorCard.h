#pragma once
// The look the inspector's cards share: 12 points of padding on a rounded rectangle of radius 10
// filled with the quaternary label colour at half opacity.
#include <QWidget>

class QVBoxLayout;

namespace shrinkwell {

class InspectorCard : public QWidget {
    Q_OBJECT

public:
    explicit InspectorCard(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

} // namespace shrinkwell
