#pragma once
// The bar over a finished job's result: a chip that says which side is on screen and what it is,
// and, when the original can be shown, a switch between the compressed copy and the original.
#include "appmodel/preview/ResultViewing.h"

#include <QWidget>

class QLabel;
class QAbstractButton;

namespace shrinkwell {

class PreviewController;

class ResultStageBar : public QWidget {
    Q_OBJECT
public:
    ResultStageBar(PreviewController& controller, QWidget* parent = nullptr);

    void setResult(const ResultViewing& result);
    QString badgeText() const;
    QString captionText() const;
    bool hasSwitch() const;
    QAbstractButton* resultSegment() const { return resultSegment_; }
    QAbstractButton* originalSegment() const { return originalSegment_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitCaption();

    PreviewController& controller_;
    ResultViewing result_;
    QWidget* chip_;
    QLabel* badge_;
    QLabel* symbol_;
    QLabel* caption_;
    QWidget* picker_;
    QAbstractButton* resultSegment_;
    QAbstractButton* originalSegment_;
};

} // namespace shrinkwell
