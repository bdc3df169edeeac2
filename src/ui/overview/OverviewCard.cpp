/*
 * Lays out one overview card, entirely in its constructor: a header with the summed figures, then
 * a grid row per line, with dividers between. Which figures and buttons a row gets depends on its
 * count, offCount and addable values. The buttons change nothing themselves; they emit a signal
 * carrying their line. Each is named after the line's id, which is how the lookups at the end find
 * it again.
 */
#include "ui/overview/OverviewCard.h"

#include "model/media/Format.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/SettingsTabButton.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

QLabel* figureLabel(const QString& text, LabelTier tier, QWidget* parent, TextStyle style = TextStyle::body) {
    auto* label = new QLabel(text, parent);
    label->setFont(Figures::font(Typography::font(style)));
    if (tier != LabelTier::primary) {
        // Only the text colour of a copy of the label's palette changes. The tier colour is worked
        // out from the parent's palette once, when the label is made.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, labelColor(parent->palette(), tier));
        label->setPalette(palette);
    }
    return label;
}

// Without an estimate the text is empty, so the grid's time cell stays blank.
QString timeText(std::optional<double> seconds) {
    return seconds ? QString::fromStdString(Format::roughTime(Seconds(*seconds))) : QString();
}

// The key shared by the constructor and the button lookups: kind "add" and id "x" give "add:x".
// Ids must differ within a card, since findChild returns just one match.
QString buttonName(const char* kind, const std::string& id) { return QString(kind) + ":" + QString::fromStdString(id); }

} // namespace

QString OverviewCard::countText(const OverviewData::Line& line) {
    // With count 0 and offCount 3 this reads as three items; with count 2 and offCount 3 it reads
    // as two.
    const int n = line.count >= 1 ? line.count : line.offCount;
    return QString::fromStdString(line.target.isPhotos() ? Format::photos(n) : Format::videos(n));
}

QString OverviewCard::sizeText(std::int64_t before, std::int64_t after, bool isRough) {
    return QString::fromStdString(Format::roundSize(before) + " \u2192 " + (isRough ? "\u2248 " : "") +
                                  Format::roundSize(after));
}

OverviewCard::OverviewCard(const QString& title, const QString& symbol, const std::vector<OverviewData::Line>& lines,
                           const OverviewPaces& paces, const QString& info, QWidget* parent)
    : OverviewCardFrame(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(12);

    const OverviewData::Total total = OverviewData::total(lines);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* name = new SymbolLabel(this);
    name->set(symbol, LabelTier::primary, title, LabelTier::primary);
    name->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    header->addWidget(name);
    header->addStretch();
    // With nothing to sum, the header keeps just its title: no figures, no info button, and
    // header_ stays empty.
    if (total.before >= 1) {
        header_ = sizeText(total.before, total.after, total.isRough);
        header->addWidget(figureLabel(header_, LabelTier::primary, this, TextStyle::title3));
        if (const auto seconds = paces.seconds(lines)) {
            const QString time = "\u00b7 " + timeText(seconds);
            // header_ repeats what the two labels show, joined by a space, so it must be extended
            // along with them.
            header_ += " " + time;
            header->addWidget(figureLabel(time, LabelTier::secondary, this, TextStyle::title3));
        }
        header->addWidget(new InfoButton(info));
    }
    // The header's widgets that were made without a parent, such as the info button, become
    // children of the card here.
    column->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    // Kept apart from i because dividers take grid rows too: two lines fill rows 0 and 2, with the
    // divider in row 1.
    int row = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const OverviewData::Line& line = lines[i];
        auto* lineTitle = new QLabel(QString::fromStdString(line.title), this);
        QFont medium = lineTitle->font();
        medium.setWeight(QFont::Medium);
        lineTitle->setFont(medium);
        grid->addWidget(lineTitle, row, 0);
        grid->addWidget(figureLabel(countText(line), LabelTier::secondary, this), row, 1);
        // Columns 2 and 3 hold sizes and time, or the note and the settings button. When count and
        // offCount are both 0 they stay empty.
        if (line.count >= 1) {
            grid->addWidget(figureLabel(sizeText(line.before, line.after, line.isRough), LabelTier::primary, this), row, 2,
                            Qt::AlignRight);
            grid->addWidget(figureLabel(timeText(paces.seconds(line)), LabelTier::secondary, this), row, 3);
        } else if (line.offCount >= 1) {
            // Only photos that a setting leaves out: say so, and lead to that setting.
            grid->addWidget(figureLabel("Kept as is", LabelTier::secondary, this), row, 2, Qt::AlignRight);
            grid->addWidget(new SettingsTabButton(SettingsTab::photos, {}, this), row, 3);
        }
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto* show = new QPushButton("Show", this);
        show->setObjectName(buttonName("show", line.id));
        show->setToolTip("Open this list to look at the items and choose which to compress");
        // Capturing the reference by value copies the whole line, so the handler doesn't depend on
        // the caller's vector outliving the constructor.
        connect(show, &QPushButton::clicked, this, [this, line] { Q_EMIT showRequested(line); });
        buttons->addWidget(show);
        // Three outcomes: count 5 with addable 0 shows the note, addable 2 shows a button whose
        // tooltip speaks of 2 items, and count 0 with addable 0 leaves Show alone.
        if (line.count >= 1 && line.addable() < 1) {
            // Everything of it waits or runs already: nothing to add.
            auto* queued = figureLabel("All in the queue", LabelTier::secondary, this);
            queued->setObjectName(buttonName("queued", line.id));
            buttons->addWidget(queued);
        } else if (line.addable() >= 1) {
            auto* add = new QPushButton("Add All to Queue…", this);
            add->setObjectName(buttonName("add", line.id));
            const int n = line.addable();
            const QString adds = QString::fromStdString(line.target.isPhotos() ? Format::photos(n) : Format::videos(n));
            add->setToolTip("Add all " + adds + " to the queue. You confirm first.");
            connect(add, &QPushButton::clicked, this, [this, line] { Q_EMIT addRequested(line); });
            buttons->addWidget(add);
        }
        grid->addLayout(buttons, row, 4, Qt::AlignRight);
        ++row;
        // Skipped after the last line, so the card doesn't end in a rule.
        if (i + 1 < lines.size()) {
            auto* divider = new QFrame(this);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            QPalette palette = divider->palette();
            // A plain frame line is drawn in the WindowText colour, so that is the role to tint.
            palette.setColor(QPalette::WindowText, labelColor(this->palette(), LabelTier::quaternary));
            divider->setPalette(palette);
            grid->addWidget(divider, row++, 0, 1, 5);
        }
    }
    column->addLayout(grid);
}

QPushButton* OverviewCard::addButton(const std::string& lineID) const {
    // Null when the line has no such button, as when all of it is queued, so callers must check.
    return findChild<QPushButton*>(buttonName("add", lineID));
}

QPushButton* OverviewCard::showButton(const std::string& lineID) const {
    return findChild<QPushButton*>(buttonName("show", lineID));
}

} // namespace shrinkwell
