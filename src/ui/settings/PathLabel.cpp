/*
 * Draws a folder path by hand, shortened to the width it has at each paint, while the label's own
 * text keeps the full tilde form.
 */
#include "ui/settings/PathLabel.h"

#include "ui/kit/Appearance.h"

#include <QDir>
#include <QPainter>

namespace shrinkwell {

QString PathLabel::tildePath(const std::string& path) {
    const QString text = QString::fromStdString(path);
    const QString home = QDir::homePath();
    if (text == home) return "~";
    // The added slash keeps siblings apart: with home /home/me, /home/me/x becomes ~/x but
    // /home/media stays whole.
    if (text.startsWith(home + "/")) return "~" + text.mid(home.size());
    return text;
}

void PathLabel::setPath(const std::string& path) {
    full_ = tildePath(path);
    setText(full_); // for readers of the text; painting elides it
    setToolTip(QString::fromStdString(path));
    updateGeometry();
    update();
}

// The narrow minimum lets a layout squeeze the label below its text width, which is when eliding
// sets in.
QSize PathLabel::minimumSizeHint() const { return {40, QLabel::minimumSizeHint().height()}; }

QSize PathLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()}; }

void PathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(labelColor(palette(), LabelTier::secondary));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
}

} // namespace shrinkwell
