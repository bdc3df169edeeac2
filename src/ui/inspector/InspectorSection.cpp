/*
 * Draws a clickable section header and shows or hides the content below it. A click on the header
 * flips the section, which passes the new state to the header, makes the content if it is the
 * first opening, and then stores the state under the section's key. The header only paints and
 * announces the state it is given; it never changes it itself. Size hints and painting share the
 * same chevron, gap and padding values, so they have to be changed together.
 */
#include "ui/inspector/InspectorSection.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QPainter>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {
constexpr int chevronWidth = 10;
constexpr int gap = 6;

QFont titleFont(const InspectorDensity& d) {
    return Typography::font(d.level == InspectorDensity::Level::compact ? TextStyle::callout : TextStyle::body,
                            QFont::DemiBold);
}
QFont summaryFont(const InspectorDensity& d) {
    return Typography::font(d.level == InspectorDensity::Level::compact ? TextStyle::caption : TextStyle::callout);
}
} // namespace

InspectorSectionHeader::InspectorSectionHeader(QString title, std::optional<QString> summary, InspectorDensity density,
                                               QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), summary_(std::move(summary)), density_(density) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title_);
}

void InspectorSectionHeader::setExpanded(bool expanded) {
    expanded_ = expanded;
    setAccessibleDescription(expanded ? tr("Expanded") : tr("Collapsed"));
    updateGeometry();
    update();
}

QSize InspectorSectionHeader::sizeHint() const {
    QFontMetrics title(titleFont(density_));
    // The 12 added to the height is the 6 above and 6 below that paintEvent() takes off again.
    return {chevronWidth + gap + title.horizontalAdvance(title_) + 40, title.height() + 12};
}

// The title's width is left out, so a long title cannot force the column wider; paintEvent()
// shortens it instead.
QSize InspectorSectionHeader::minimumSizeHint() const { return {chevronWidth + gap + 40, sizeHint().height()}; }

void InspectorSectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect().adjusted(0, 6, 0, -6);
    const QColor secondary = labelColor(palette(), LabelTier::secondary);
    // The chevron points right, and down while the section is open.
    QPixmap chevron = Symbols::icon("chevron.right", secondary).pixmap(chevronWidth, chevronWidth);
    painter.save();
    // The origin moves to the chevron's centre first, so that the rotation turns it in place
    // rather than swinging it around the corner of the header.
    painter.translate(chevronWidth / 2.0, area.center().y() + 0.5);
    if (expanded_) painter.rotate(90);
    painter.drawPixmap(QPointF(-chevronWidth / 2.0, -chevronWidth / 2.0), chevron);
    painter.restore();

    QFont tf = titleFont(density_);
    QFontMetrics tm(tf);
    int x = chevronWidth + gap;
    // The title takes its full width first and the summary gets what is left. The cap at the
    // remaining area is what makes elidedText() shorten a long title.
    int titleWidth = std::min(tm.horizontalAdvance(title_) + 2, area.width() - x);
    painter.setFont(tf);
    painter.setPen(labelColor(palette(), LabelTier::primary));
    painter.drawText(QRect(x, area.top(), titleWidth, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     tm.elidedText(title_, Qt::ElideRight, titleWidth));
    if (!expanded_ && summary_ && !summary_->isEmpty()) {
        QFont sf = summaryFont(density_);
        QFontMetrics sm(sf);
        int left = x + titleWidth + gap;
        // In a header 200 wide with a title advance of 80, the title takes 82, left is 16 + 82 + 6
        // = 104 and room is 199 - 104 = 95.
        int room = area.right() - left;
        // With less room than two ellipses the summary would be little more than dots, so it is
        // dropped. This also covers a negative room.
        if (room > sm.horizontalAdvance(QStringLiteral("\u2026")) * 2) {
            painter.setFont(sf);
            painter.setPen(secondary);
            painter.drawText(QRect(left, area.top(), room, area.height()), Qt::AlignVCenter | Qt::AlignRight,
                             sm.elidedText(*summary_, Qt::ElideRight, room));
        }
    }
}

// expanded_ is initialised from preferences_ and key_, so those two must stay declared before it
// in the class. The start value is only the fallback handed to the lookup.
InspectorSection::InspectorSection(QString title, std::optional<QString> summary, std::string key, Start start,
                                   ViewPreferences preferences, InspectorDensity density, Content content,
                                   QWidget* parent)
    : QWidget(parent), key_(std::move(key)), preferences_(preferences), density_(density), make_(std::move(content)),
      expanded_(preferences_.flag(key_, start == Start::expanded)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    header_ = new InspectorSectionHeader(std::move(title), std::move(summary), density, this);
    header_->setExpanded(expanded_);
    layout_->addWidget(header_);
    connect(header_, &QAbstractButton::clicked, this, [this] {
        // Only a click stores the flag; calling setExpanded() from code changes this section
        // without touching the stored setting.
        setExpanded(!expanded_);
        preferences_.setFlag(key_, expanded_);
    });
    if (expanded_) showContent();
}

void InspectorSection::setExpanded(bool expanded) {
    expanded_ = expanded;
    header_->setExpanded(expanded);
    if (expanded) showContent();
    // The body does not exist until the first opening, so collapsing a section that was never open
    // has nothing to hide.
    if (body_) body_->setVisible(expanded);
}

void InspectorSection::showContent() {
    // The content is made once and afterwards only hidden and shown. Without a content function
    // the section opens with no body.
    if (body_ || !make_) return;
    body_ = new QWidget(this);
    auto* box = new QVBoxLayout(body_);
    box->setContentsMargins(16, 0, 0, 10);
    box->setSpacing(0);
    QWidget* inner = make_(density_);
    // Overrides the spacing the content function chose, so rows follow the density in every
    // section.
    if (auto* l = inner->layout()) l->setSpacing(density_.rowSpacing());
    box->addWidget(inner);
    layout_->addWidget(body_);
}

InspectorDivider::InspectorDivider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(labelColor(palette(), LabelTier::quaternary, 2.0), 1));
    int y = height() / 2;
    // The 16 equals the body's left margin and also chevronWidth + gap, so the line, the content
    // and the title start at the same x.
    painter.drawLine(16, y, width(), y);
}

} // namespace shrinkwell
