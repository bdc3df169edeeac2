#pragma once
// The card that compares a size before and after compression: the two sizes, the savings bar and a
// line saying what was gained (or lost).
#include "ui/kit/Brand.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace shrinkwell {

class SavingsBar;
class SymbolLabel;

class ResultCard : public QWidget {
    Q_OBJECT

public:
    struct Values {
        QString title;
        std::int64_t before = 0;
        std::int64_t after = 0;
        bool isRough = false; // `after` is an estimate
        QString verb = "Saved";
        std::optional<QString> info;
        QString infoActionTitle;
        std::function<void()> infoAction;
        std::optional<QString> missing;
    };

    struct Outcome {
        QString text;
        Ink ink;
        bool operator==(const Outcome&) const = default;
    };

    explicit ResultCard(Values values, QWidget* parent = nullptr);

    // "Saved about 1.2 GB · 40%", "Same size", "No saving" or "Larger by 3 MB · +12%".
    static Outcome outcome(std::int64_t before, std::int64_t after, bool isRough, const QString& verb);
    // The share of the bar the gradient covers: what remains, or all of it when nothing was there.
    static double remainingShare(std::int64_t before, std::int64_t after);
    // "12 MB → ≈ 4 MB" as the sizes row reads.
    static QString sizesText(std::int64_t before, std::int64_t after, bool isRough);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Values values_;
};

} // namespace shrinkwell
