#pragma once
// Fills the stage when a finished job's copy no longer exists: says why, and offers the original.
#include "appmodel/preview/ResultViewing.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace shrinkwell {

class ResultUnavailableView : public QWidget {
    Q_OBJECT
public:
    explicit ResultUnavailableView(QWidget* parent = nullptr);

    void set(const ResultViewing& result, const JobResultCopy::Unavailable& reason);
    std::function<void()> showOriginal;

    QString explanation() const;
    QPushButton* showOriginalButton() const { return button_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintExplanation();

    QLabel* explanation_;
    QPushButton* button_;
};

} // namespace shrinkwell
