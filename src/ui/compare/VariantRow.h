#pragma once
// One line of the comparison's variant list: its number, and for a sample its quality, resolution
// and frame rate, the encoder it will use, and buttons to queue the whole video with these settings
// or to remove it. The row owns nothing: edits and requests go out through its signals.
#include "appmodel/compare/ComparisonVariant.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QToolButton;

namespace shrinkwell {

class VariantRow : public QWidget {
    Q_OBJECT

public:
    struct Facts {
        int index = 1; // shown in the badge
        ComparisonVariant variant;
        std::optional<int> sourceShortSide;
        std::optional<double> sourceFrameRate;
        QString plannedEncoder;
        bool canRemove = false;
        bool canEnqueue = false;
    };

    explicit VariantRow(QWidget* parent = nullptr);
    // Fills the row in place, so a picker being used keeps its place.
    void set(const Facts& facts);
    const Facts& facts() const { return facts_; }

    QComboBox* qualityPicker() const { return quality_; }
    QComboBox* resolutionPicker() const { return resolution_; }
    QComboBox* frameRatePicker() const { return frameRate_; }
    QToolButton* queueButton() const { return queue_; }
    QToolButton* removeButton() const { return remove_; }

    // The title of a frame-rate choice: "Original", "≤ 30 fps", or the variant's own custom rate.
    static QString frameRateTitle(FrameRateLimit limit, const OutputFormat& output);
    static QString resolutionTitle(OutputResolution resolution, const OutputFormat& output);

signals:
    void edited(ComparisonVariant variant);
    void removeRequested();
    void enqueueRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* labeled(const QString& caption, QWidget* control);
    void refreshIcons();

    Facts facts_;
    QLabel* badge_;
    QLabel* originalLabel_;
    QWidget* controls_;
    QComboBox* quality_;
    QComboBox* resolution_;
    QComboBox* frameRate_;
    QLabel* encoder_;
    QToolButton* queue_;
    QToolButton* remove_;
    QList<QLabel*> captions_;
};

} // namespace shrinkwell
