#include "ui/support/LayoutCheck.h"

#include "ui/support/QtTestSupport.h"
#include "ui/support/Screenshots.h"

#include "ui/collection/ListHeader.h"
#include "ui/kit/Appearance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>

namespace shrinkwell::test {

namespace {

QString describe(const QWidget& widget) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(&widget)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) text = button->text();
    const QString name = widget.objectName().isEmpty() ? QString() : " " + widget.objectName();
    return QStringLiteral("%1%2 \"%3\"").arg(widget.metaObject()->className(), name, text.left(40));
}

// Text wider than the widget shows: cut unless the full text is a tooltip away.
bool isCut(const QWidget& widget) {
    // Wrapped lines taller than the label show as half lines, which no tooltip excuses.
    if (auto* label = qobject_cast<const QLabel*>(&widget);
        label && label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull())
        return label->heightForWidth(label->width()) > label->height() + 1;
    if (!widget.toolTip().isEmpty()) return false;
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) return false;
        return label->sizeHint().width() > label->width() + 1;
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return !button->text().isEmpty() && button->sizeHint().width() > button->width() + 1;
    return false;
}

void collectOverlaps(QWidget& parent, QStringList& faults) {
    QLayout* layout = parent.layout();
    if (!layout || qobject_cast<QStackedLayout*>(layout)) return;
    std::vector<QWidget*> laidOut;
    for (QWidget* child : parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow() && layout->indexOf(child) >= 0 && child->width() > 0) laidOut.push_back(child);
    // Widgets of nested layouts of the same parent count too: a row's label and its neighbour.
    std::function<void(QLayout*)> nested = [&](QLayout* l) {
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            if (QLayout* inner = item->layout()) {
                if (qobject_cast<QStackedLayout*>(inner)) continue;
                for (int j = 0; j < inner->count(); ++j)
                    if (QWidget* w = inner->itemAt(j)->widget(); w && w->isVisible() && w->width() > 0) laidOut.push_back(w);
                nested(inner);
            }
        }
    };
    nested(layout);
    for (std::size_t a = 0; a < laidOut.size(); ++a)
        for (std::size_t b = a + 1; b < laidOut.size(); ++b) {
            const QRect overlap = laidOut[a]->geometry() & laidOut[b]->geometry();
            if (overlap.width() > 1 && overlap.height() > 1)
                faults << describe(*laidOut[a]) + " overlaps " + describe(*laidOut[b]) + ".";
        }
}

// Column titles: a column hidden, or narrower than its title, is a fault of the layout.
void collectColumnFaults(QWidget& widget, QStringList& faults) {
    if (auto* header = qobject_cast<QHeaderView*>(&widget); header && header->model()) {
        for (int section = 0; section < header->count(); ++section) {
            const QString title =
                header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
            if (header->isSectionHidden(section))
                faults << QStringLiteral("The column \"%1\" is hidden.").arg(title);
            else if (header->sectionSize(section) + 1 < header->sectionSizeHint(section))
                faults << QStringLiteral("The column \"%1\" is narrower than its title.").arg(title);
        }
    }
    if (auto* header = qobject_cast<ListHeader*>(&widget))
        for (const ListHeader::Title& title : header->titles()) {
            const QString text = header->titleText(title.key, title.title);
            if (QFontMetricsF(header->titleFont(title.key)).horizontalAdvance(text) > title.rect.width() + 0.5)
                faults << QStringLiteral("The column \"%1\" is narrower than its title.").arg(text);
        }
}

// A widget that a layout places past its parent's edge is cut off there (a button row below a window
// too short for its content). Content inside a scroll area is meant to run past its viewport.
void collectCutOff(QWidget& widget, QStringList& faults) {
    QWidget* parent = widget.parentWidget();
    if (!parent || widget.isWindow() || !parent->layout() || parent->layout()->indexOf(&widget) < 0) return;
    if (qobject_cast<QAbstractScrollArea*>(parent->parentWidget())) return;
    const QRect inside = parent->rect();
    if (widget.geometry().bottom() > inside.bottom() + 1 || widget.geometry().right() > inside.right() + 1)
        faults << describe(widget) + " lies past the edge of " + describe(*parent) + ", where it is cut off.";
}

// Whether the widget shows text on a fill of its own: a button, or a label drawn as a chip or a
// badge (a style sheet's background, or its own filled background).
bool showsTextOnItsFill(QWidget& widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(&widget))
        return !button->text().isEmpty() || !button->findChildren<QLabel*>().isEmpty();
    auto* label = qobject_cast<QLabel*>(&widget);
    return label && !label->text().isEmpty() &&
           (label->autoFillBackground() || label->styleSheet().contains(QStringLiteral("background")));
}

// A title on a coloured fill (an accent or a named colour, not a grey): the fill and its title must
// read apart at 4.5:1. The widget is drawn with its children, as it shows.
void collectLowContrast(QWidget& widget, QStringList& faults) {
    if (!showsTextOnItsFill(widget)) return;
    const QImage picture = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (picture.width() < 24 || picture.height() < 8) return;
    // The fill beside the title, inside the frame: a style's gradient gives every row its own colour.
    const QColor fill = picture.pixelColor(8, picture.height() / 2);
    if (fill.hsvSaturationF() < 0.3 || fill.valueF() < 0.25) return;
    // The title's strokes: the pixel inside the frame that stands out most from the fill.
    QColor ink = fill;
    for (int y = 3; y < picture.height() - 3; ++y)
        for (int x = 3; x < picture.width() - 3; ++x)
            if (const QColor pixel = picture.pixelColor(x, y); contrastRatio(pixel, fill) > contrastRatio(ink, fill)) ink = pixel;
    const double ratio = contrastRatio(ink, fill);
    if (ratio < 4.5)
        faults << describe(widget) + QStringLiteral(" has text at %1:1 on its %2 fill; text needs 4.5:1.")
                                         .arg(ratio, 0, 'f', 1)
                                         .arg(fill.name());
}

} // namespace

QColor dominantColor(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb pixel = image.pixel(x, y); qAlpha(pixel) >= 128) ++counts[pixel | 0xff000000u];
    const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

QColor inkOf(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QColor background = dominantColor(image);
    QColor ink = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const QColor color = QColor::fromRgb(pixel | 0xff000000u);
            if (qAlpha(pixel) >= 128 &&
                qAbs(color.lightness() - background.lightness()) > qAbs(ink.lightness() - background.lightness()))
                ink = color;
        }
    return ink;
}

QStringList layoutFaults(QWidget& root) {
    // The layouts as they will be drawn: requests still queued are carried out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList faults;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible()) continue;
        if (isCut(*widget)) faults << describe(*widget) + " is cut short.";
        // A page of widgets wider than its scroll area is cut at the right: a column that scrolls only
        // up and down clips it, and one that scrolls sideways hides part of every row. (Lists and
        // tables, which scroll sideways by design, are not scroll areas of widgets.)
        if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget() &&
            area->widget()->width() > area->viewport()->width() + 1)
            faults << describe(*area) + " is narrower than its content, which is cut at the right.";
        collectOverlaps(*widget, faults);
        collectLowContrast(*widget, faults);
        collectColumnFaults(*widget, faults);
        collectCutOff(*widget, faults);
    }
    faults.removeDuplicates();
    return faults;
}

QStringList contrastFaults(QWidget& root) {
    QStringList faults;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets)
        if (widget->isVisible()) collectLowContrast(*widget, faults);
    faults.removeDuplicates();
    return faults;
}

QStringList checkAtLargeFont(const std::function<QWidget*()>& make, const QString& name, QSize size, double scale) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    // Tests set the font in pixels, a desktop in points.
    if (normal.pixelSize() > 0) large.setPixelSize(qRound(normal.pixelSize() * scale));
    else large.setPointSizeF(normal.pointSizeF() * scale);
    QApplication::setFont(large);
    std::unique_ptr<QWidget> screen(make());
    screen->resize(size);
    QStringList faults;
    const QString scaleName = scale == 1.25 ? QStringLiteral("large") : QStringLiteral("x%1").arg(scale);
    for (auto [scheme, suffix] : {std::pair{Scheme::light, "light"}, std::pair{Scheme::dark, "dark"}}) {
        applyScheme(scheme);
        const QString path = QDir(screenshotFolder()).filePath(QString("%1-%2-%3.png").arg(name, scaleName, suffix));
        if (!renderWidget(*screen).save(path))
            QTest::qFail(qPrintable("Could not write the screenshot " + path + "."), __FILE__, __LINE__);
        faults << layoutFaults(*screen);
    }
    // The height stands for the screen's: a window that will not shrink into it runs off its bottom.
    // (A pane may take more width than it is given: the inspector's column grows to what it needs.)
    if (const int shown = screen->height(); shown > size.height())
        faults << QStringLiteral("%1 is %2 pixels tall at the least, taller than the %3 it is given.")
                      .arg(describe(*screen))
                      .arg(shown)
                      .arg(size.height());
    screen.reset();
    applyScheme(Scheme::light);
    QApplication::setFont(normal);
    faults.removeDuplicates();
    return faults;
}

} // namespace shrinkwell::test
