#pragma once
// The grouped form of the settings tabs: titled sections of rows, and the row that puts a title with
// an optional second line beside its control.
#include <QGroupBox>
#include <QLabel>

class QVBoxLayout;

namespace shrinkwell {

class SettingsSection : public QGroupBox {
    Q_OBJECT

public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    // Appends a row; returns it.
    QWidget* add(QWidget* row);

private:
    QVBoxLayout* rows_;
};

// A title, its second line under it in the secondary colour (none when empty), and `content` at the
// trailing edge.
class LabelledRow : public QWidget {
    Q_OBJECT

public:
    LabelledRow(const QString& title, const QString& secondLine, QWidget* content, QWidget* parent = nullptr);
    void setSecondLine(const QString& text);
    QLabel* titleLabel() const { return title_; }
    QLabel* secondLineLabel() const { return second_; }

private:
    QLabel* title_;
    QLabel* second_;
};

// A label in the secondary colour that follows palette changes.
QLabel* secondaryLabel(const QString& text, QWidget* parent = nullptr);

// A page for one tab: the sections stacked, scrolling when the window is short.
QWidget* settingsPage(QWidget* content);

} // namespace shrinkwell
