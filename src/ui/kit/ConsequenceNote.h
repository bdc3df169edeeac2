#pragma once
// One risk of compressing a video as a wrapping note line with its symbol.
#include "model/media/VideoCandidate.h"
#include "ui/kit/SymbolLabel.h"

namespace shrinkwell {

class ConsequenceNote : public SymbolLabel {
    Q_OBJECT

public:
    explicit ConsequenceNote(QWidget* parent = nullptr);

    void setRisk(const MediaRisk& risk);
    const MediaRisk& risk() const { return risk_; }

    // The sentence for a risk; a lost Dolby Vision layer of profile 5 gets its own warning, since that
    // profile has no base layer a player could fall back to.
    static QString sentence(const MediaRisk& risk);

private:
    MediaRisk risk_;
};

} // namespace shrinkwell
