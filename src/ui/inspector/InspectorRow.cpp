/*
 * Builds label-and-value rows, a grid of such rows, and notes whose mentions of settings tabs can
 * be clicked. Both row constructors end in build(), which lays out whatever widget value_ holds,
 * so value_ has to be set before that call. The grid turns string pairs into text rows and places
 * them by index. A note sends its text through linkedText() to get anchors, and its click handler
 * forms the same "settings:" string again to find the tab, so the two must change together.
 */
#include "ui/inspector/InspectorRow.h"

#include "appmodel/settings/SettingsLinks.h"
#include "ui/inspector/InkLabel.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/SettingsRouter.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace shrinkwell {

InspectorRow::InspectorRow(const QString& label, QWidget* value, QWidget* parent) : QWidget(parent), value_(value) {
    build(label);
}

InspectorRow::InspectorRow(const QString& label, const QString& text, std::optional<QString> help, Ink ink,
                           QFont::Weight weight, QWidget* parent)
    : QWidget(parent) {
    auto* value = new InkLabel(text, ink, Typography::font(TextStyle::body, weight));
    value->useFigures();
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setToolTip(help.value_or(text));
    value->elideMiddle();
    // Expanding lets the value shrink and grow with the column; the middle is shortened when the
    // room is less than the text needs.
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    value_ = value;
    build(label);
}

void InspectorRow::build(const QString& label) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* title = new InkLabel(label, LabelTier::secondary, Typography::font(TextStyle::body));
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    row->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addSpacing(6);
    // The stretch of 1 hands spare width to the value cell, while the alignment keeps the widget
    // at its hinted width against the right edge.
    row->addWidget(value_, 1, Qt::AlignRight | Qt::AlignVCenter);
}

// The check is on the widget's type, so an InkLabel passed to the widget constructor is read as
// well. It returns the full text, not the shortened one on screen.
QString InspectorRow::text() const {
    if (auto* label = qobject_cast<InkLabel*>(value_)) return label->fullText();
    return {};
}

InfoGrid::InfoGrid(const std::vector<std::pair<std::string, std::string>>& pairs, InspectorDensity density,
                   QWidget* parent)
    : QWidget(parent), columns_(density.gridColumns()) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(density.rowSpacing());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [label, value] = pairs[i];
        // Fills row by row: with two columns, pair 3 lands in row 1, column 1. The division needs
        // columns_ to be at least 1.
        grid->addWidget(new InspectorRow(QString::fromStdString(label), QString::fromStdString(value)),
                        int(i) / columns_, int(i) % columns_);
    }
}

QString InspectorNote::linkedText(const QString& text, const QColor& link) {
    QString html;
    for (const auto& segment : SettingsLinks::segments(text.toStdString())) {
        // Each piece is escaped before any markup is added, so "a < b" stays text instead of
        // opening a tag.
        QString piece = QString::fromStdString(segment.text).toHtmlEscaped();
        // The three-argument arg() substitutes in one pass, so a "%1" inside the piece is left as
        // it is.
        if (segment.tab)
            html += QStringLiteral("<a href=\"settings:%1\" style=\"color:%2\">%3</a>")
                        .arg(QString::fromUtf8(title(*segment.tab)), link.name(), piece);
        else
            html += piece;
    }
    return html;
}

InspectorNote::InspectorNote(const QString& text, SystemColor color, const QString& symbol, InspectorDensity density,
                             QWidget* parent)
    : QWidget(parent), text_(text) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QFont font = Typography::font(density.level == InspectorDensity::Level::compact ? TextStyle::caption
                                                                                            : TextStyle::callout);
    if (!symbol.isEmpty()) {
        auto* icon = new QLabel;
        // The icon is as high as one line of the note's font, which keeps it level with the first
        // line.
        int side = QFontMetrics(font).height();
        icon->setPixmap(Symbols::icon(symbol, palette(), color).pixmap(side, side));
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    // darker(115) divides the brightness by 1.15, setting links slightly apart from the note. The
    // colour is written into the markup once, when the note is made.
    auto* label = new InkLabel(linkedText(text, Brand::color(color, palette()).darker(115)), color, font);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // The first line beside the symbol, whatever height the row is given.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A link that matches none of these tabs does nothing. The tab is set before the open request,
    // so whoever answers the request finds it already chosen.
    connect(label, &QLabel::linkActivated, this, [](const QString& link) {
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::photos, SettingsTab::storage, SettingsTab::advanced})
            if (link == QStringLiteral("settings:") + QString::fromUtf8(title(tab))) {
                SettingsRouter::shared().setTab(tab);
                SettingsRouter::shared().requestOpen();
            }
    });
    row->addWidget(label, 1);
}

} // namespace shrinkwell
