/*
 * Turns a media risk into one line of text with a symbol: setRisk stores the risk, takes the
 * wording from sentence and picks the symbol and its colour by kind.
 */
#include "ui/kit/ConsequenceNote.h"

#include "ui/kit/Typography.h"

namespace shrinkwell {

ConsequenceNote::ConsequenceNote(QWidget* parent) : SymbolLabel(parent) {
    setFont(Typography::font(TextStyle::caption));
    setWordWrap(true);
}

QString ConsequenceNote::sentence(const MediaRisk& risk) {
    using Kind = MediaRisk::Kind;
    static const QString lost =
        "The Dolby Vision layer will be lost: only iPhone profile 8.4 (HLG) is carried over. ";
    switch (risk.kind) {
    case Kind::dolbyVision:
        // Profile 5 gets the warning about wrong colours; any other profile number gets the text
        // about the remaining base HDR.
        return lost + (risk.profile == 5 ? "Profile 5 has no backward-compatible base layer, so colours of the copy will be wrong."
                                         : "Base HDR remains — the wider range is kept, but without per-frame tone mapping.");
    case Kind::dolbyVisionKept: return "Dolby Vision is kept";
    case Kind::slomo: return "Slo-mo is kept";
    case Kind::cinematic: return "Cinematic is kept";
    case Kind::hdr: return "HDR is preserved";
    case Kind::timelapse: return "Time-lapse is kept";
    }
    // A kind outside the cases above yields an empty sentence.
    return {};
}

void ConsequenceNote::setRisk(const MediaRisk& risk) {
    risk_ = risk;
    // Only the lost layer is shown as a warning; every other kind shares the quiet symbol, and the
    // text tier is the same for both.
    if (risk.kind == MediaRisk::Kind::dolbyVision)
        set("exclamationmark.circle.fill", SystemColor::orange, sentence(risk), LabelTier::primary);
    else
        set("info.circle", LabelTier::secondary, sentence(risk), LabelTier::primary);
}

} // namespace shrinkwell
