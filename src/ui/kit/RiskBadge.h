#pragma once
// What compressing a video may change, as a small coloured badge (RiskBadge) or as a note line that
// explains it (ConsequenceNote).
#include "model/media/VideoCandidate.h"
#include "ui/kit/Brand.h"

#include <QWidget>

namespace shrinkwell {

class RiskBadge : public QWidget {
    Q_OBJECT

public:
    explicit RiskBadge(QWidget* parent = nullptr);

    // `tools` decides the tooltip's wording for Cinematic (an install hint without our MP4Box).
    void setRisk(const MediaRisk& risk, MediaRisk::ShippedTools tools);
    const MediaRisk& risk() const { return risk_; }

    // "Dolby Vision 8.4", "Slo-mo", "Cinematic", "HDR" or "Time-lapse".
    static QString title(const MediaRisk& risk);
    // Orange where a layer is lost, purple for what is kept of the range, blue for the rest.
    static SystemColor color(const MediaRisk& risk);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MediaRisk risk_;
};

} // namespace shrinkwell
