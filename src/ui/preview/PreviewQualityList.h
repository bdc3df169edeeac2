#pragma once
// The quality choices of a preview: one row per choice with its mark, title, size, saving and
// key; clicking a row chooses it. A video may add "Compare with Original…"; a photo that will not be
// compressed shows why instead of rows.
#include "appmodel/preview/PreviewController.h"
#include "appmodel/compare/ComparisonRequest.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace shrinkwell {

class InfoButton;

class PreviewQualityList : public QWidget {
    Q_OBJECT
public:
    // Whether a video's row offers Compare.
    enum class CompareButton : bool { hidden, shown };
    PreviewQualityList(PreviewController& controller, QString title, CompareButton compare, QWidget* parent = nullptr);

    // Opens the Compare window for a video; unset: the button does nothing.
    std::function<void(const ComparisonRequest&)> openComparison;

    std::vector<QAbstractButton*> rows() const { return rows_; }
    QPushButton* compareButton() const { return compare_; }
    QString reasonText() const;
    void refresh();

private:
    PreviewController& controller_;
    QString title_;
    bool showsCompare_;
    QWidget* heading_;
    InfoButton* info_;
    QLabel* reason_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    std::vector<QAbstractButton*> rows_;
    QPushButton* compare_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
