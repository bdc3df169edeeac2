#pragma once
// What a screen or inspector shows without content: a symbol, a title, one sentence and, where the
// screen offers one, a button.
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace shrinkwell {

class EmptyState final : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& title, const QString& symbol, const QString& description, QWidget* parent = nullptr);
    // Adds the one action button below the description.
    QPushButton* addButton(const QString& title, std::function<void()> action);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QString symbol_;
    QLabel* icon_;
    QLabel* description_;
    QVBoxLayout* column_;
};

} // namespace shrinkwell
