#include "ui/jobs/JobItemDelegate.h"

#include "appmodel/thumbnails/ThumbnailProvider.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/StatusLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/ThumbnailView.h"
#include "ui/kit/Typography.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace shrinkwell {

namespace {

using Column = JobTableModel::Column;

constexpr int thumbnailSide = ThumbnailProvider::listRowSide; // as every list row, so all share the cached pictures
constexpr int nameLeading = 8, nameTrailing = 6;
constexpr int statusLeading = 6, statusTrailing = 4;
constexpr int statusBar = 44; // a running job's bar before its percentage

// The queue's rows show a larger picture than the finished lists' name cells.
QSizeF pictureFrame(JobListSource::Scope scope) {
    return scope == JobListSource::Scope::queue ? QSizeF(60, 40) : QSizeF(44, 28);
}
int pictureGap(JobListSource::Scope scope) {
    return scope == JobListSource::Scope::queue ? 12 : scope == JobListSource::Scope::completed ? 10 : 8;
}
// The orange notes mark after a name, with its gap.
int notesMarkWidth(const QFontMetrics& metrics) { return metrics.height() + 6; }

// The quality chip: its symbol and title in a capsule, set in from the cell's leading edge.
constexpr int qualityChipLeading = 6;
QFont qualityChipFont() { return Typography::font(TextStyle::callout, QFont::Medium); }
QSizeF qualityChipSize(const QString& title) {
    const QFont font = qualityChipFont();
    const int height = QFontMetrics(font).height(), iconSide = height - 2;
    return {std::ceil(QFontMetricsF(font).horizontalAdvance(title)) + 14 + iconSide + 4, double(height + 4)};
}

// A capsule progress track with the accent fill, as the row progress bar draws it.
void paintBar(QPainter& painter, const QRectF& rect, double fraction, const QPalette& palette, bool selected) {
    const double share = std::clamp(fraction, 0.0, 1.0);
    painter.setPen(Qt::NoPen);
    // On a selected row the accent is the row's own colour: the bar is drawn in the row's text colour.
    QColor track = selected ? palette.color(QPalette::HighlightedText) : labelColor(palette, LabelTier::quaternary);
    if (selected) track.setAlphaF(0.3);
    painter.setBrush(track);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    if (share <= 0) return;
    painter.setBrush(selected ? palette.color(QPalette::HighlightedText) : Brand::accent(palette));
    painter.drawRoundedRect(QRectF(rect.topLeft(), QSizeF(std::max(rect.height(), rect.width() * share), rect.height())),
                            rect.height() / 2, rect.height() / 2);
}

} // namespace

JobItemDelegate::JobItemDelegate(const JobTableModel& model, ThumbnailSource* thumbnails, QAbstractItemView* view)
    : QStyledItemDelegate(view), model_(model), thumbnails_(thumbnails, [view = QPointer<QAbstractItemView>(view)] {
          if (view) view->viewport()->update();
      }) {}

StatusLabelKind JobItemDelegate::statusKind(JobStatus status, double progress) {
    switch (status) {
    case JobStatus::pending: return StatusLabelKind::queued();
    case JobStatus::running: return StatusLabelKind::encoding(progress);
    case JobStatus::completed: return StatusLabelKind::done();
    case JobStatus::failed: return StatusLabelKind::failed();
    case JobStatus::cancelled: return StatusLabelKind::cancelled();
    case JobStatus::skipped: return StatusLabelKind::skipped();
    }
    return StatusLabelKind::none();
}

void JobItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const {
    // The focus frame marks where the keys act on a selection; on a row that is not selected it
    // reads as a selection that is not there (the first row takes the current place with the focus).
    QStyleOptionViewItem option = given;
    if (!(option.state & QStyle::State_Selected)) option.state &= ~QStyle::State_HasFocus;
    const int column = index.column();
    const auto& columns = model_.columns();
    if (column < 0 || column >= int(columns.size())) return QStyledItemDelegate::paint(painter, option, index);
    // The selection background and focus as the style draws them, then our content.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
    painter->save();
    switch (columns[std::size_t(column)]) {
    case Column::name: paintName(*painter, option, index); break;
    case Column::quality: paintQuality(*painter, option, index); break;
    case Column::status: paintStatus(*painter, option, index); break;
    default:
        painter->restore();
        return QStyledItemDelegate::paint(painter, option, index);
    }
    painter->restore();
}

void JobItemDelegate::paintName(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QRect rect = option.rect.adjusted(nameLeading, 3, -nameTrailing, -3);
    const EncodeJob* shown = model_.job(index);
    if (!shown) return;
    const EncodeJob& job = *shown;
    const JobListSource::Scope scope = model_.source().scope();
    const bool queue = scope == JobListSource::Scope::queue;
    const QSizeF frame = pictureFrame(scope);
    const QRectF picture(rect.left(), std::round(option.rect.center().y() - frame.height() / 2 + 0.5), frame.width(), frame.height());
    ThumbnailView::paint(painter, picture, queue ? 5 : 4, thumbnails_.image(job.thumbnailSource(), thumbnailSide, job.pictureState()), option.palette,
                         placeholderSymbol(job));
    rect.setLeft(int(picture.right()) + pictureGap(scope));
    // A finished job's notes show as an orange mark after the name; the tooltip says how many.
    if (!job.result.warnings.empty()) {
        const int side = QFontMetrics(option.font).height();
        Symbols::icon(QStringLiteral("info.circle"), Brand::color(SystemColor::orange, option.palette))
            .paint(&painter, QRect(rect.right() - side, rect.center().y() - side / 2, side, side));
        rect.setRight(rect.right() - notesMarkWidth(QFontMetrics(option.font)));
    }
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QVariant progress = index.data(JobTableModel::ProgressRole);
    const QString note = index.data(JobTableModel::NoteRole).toString();
    const bool twoLines = progress.isValid() || !note.isEmpty();

    QFontMetrics metrics(option.font);
    const int lineHeight = metrics.height();
    const int top = twoLines ? rect.center().y() - lineHeight : rect.center().y() - lineHeight / 2;
    painter.setFont(option.font);
    painter.setPen(text);
    painter.drawText(QRect(rect.left(), top, rect.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(name, Qt::ElideMiddle, rect.width()));
    if (!twoLines) return;
    const QRect second(rect.left(), top + lineHeight + 2, rect.width(), lineHeight);
    if (progress.isValid()) {
        const QString stageText = index.data(JobTableModel::StageRole).toString();
        // Measured in fractions and rounded up: a scaled screen's text is a fraction wider than the
        // whole pixels its integer width says, and would be shortened by its last letters.
        const int stageWidth = int(std::ceil(QFontMetricsF(option.font).horizontalAdvance(stageText))) + 1;
        const int barWidth = progressBarWidth(rect.width(), stageWidth);
        paintBar(painter, QRectF(second.left(), second.center().y() - 2.5, barWidth, 5), progress.toDouble(), palette, selected);
        painter.setPen(selected ? text : labelColor(palette, LabelTier::secondary));
        const QRect stage = second.adjusted(barWidth + stageGap, 0, 0, 0);
        painter.drawText(stage, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(stageText, Qt::ElideRight, stage.width()));
    } else {
        painter.setPen(Brand::color(SystemColor::orange, palette));
        painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(note, Qt::ElideRight, second.width()));
    }
}

namespace {
constexpr int shortestBar = 48; // still reads as a bar
} // namespace

int JobItemDelegate::stageCellWidth(const QFont& font, const QString& stage) {
    return nameCellWidth(font, JobListSource::Scope::queue, stage) + shortestBar + stageGap;
}

int JobItemDelegate::progressBarWidth(int lineWidth, int stageWidth) {
    // The stage's words say more than the bar's last pixels: the bar gives way to them, down to a
    // length that still reads as a bar, and grows no longer than it needs to.
    constexpr int longest = 220, shortest = shortestBar;
    return std::clamp(lineWidth - stageGap - stageWidth, std::min(shortest, lineWidth / 3), longest);
}

QString JobItemDelegate::qualitySymbol(std::optional<int> level) {
    if (level == 0) return QStringLiteral("gauge.with.dots.needle.0percent");
    if (level == 1) return QStringLiteral("gauge.with.dots.needle.50percent");
    if (level == 2) return QStringLiteral("gauge.with.dots.needle.100percent");
    return QStringLiteral("slider.horizontal.3"); // custom settings, and levels this version does not know
}

QString JobItemDelegate::placeholderSymbol(const EncodeJob& job) {
    if (job.kind == MediaKind::photo) return QStringLiteral("photo");
    if (job.kind == MediaKind::livePhoto) return QStringLiteral("livephoto");
    return QStringLiteral("film");
}

void JobItemDelegate::paintQuality(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString title = index.data(Qt::DisplayRole).toString();
    const EncodeJob* job = model_.job(index);
    if (title.isEmpty() || !job) return;
    const QFont font = qualityChipFont();
    const int iconSide = QFontMetrics(font).height() - 2;
    const QSizeF size = qualityChipSize(title);
    const QRectF chip(option.rect.left() + qualityChipLeading, option.rect.center().y() - size.height() / 2 + 0.5, size.width(), size.height());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelColor(option.palette, LabelTier::quaternary, 0.7));
    painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    const QColor ink = option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                             : labelColor(option.palette, LabelTier::primary);
    const auto level = job->quality().level;
    Symbols::icon(qualitySymbol(level), ink)
        .paint(&painter, QRect(int(chip.left()) + 7, int(chip.center().y()) - iconSide / 2, iconSide, iconSide));
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(chip.adjusted(7 + iconSide + 4, 0, -7, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
}

void JobItemDelegate::paintStatus(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const EncodeJob* job = model_.job(index);
    if (!job) return;
    const StatusLabelKind kind = statusKind(job->run.status, job->run.progress);
    const QPalette& palette = option.palette;
    QRect rect = option.rect.adjusted(statusLeading, 0, -statusTrailing, 0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(option.font);
    if (kind.value == StatusLabelKind::Case::encoding) {
        paintBar(painter, QRectF(rect.left(), rect.center().y() - 2, statusBar, 5), kind.fraction, palette,
                 option.state & QStyle::State_Selected);
        painter.setFont(Figures::font(option.font));
        painter.setPen(labelColor(palette, LabelTier::secondary));
        painter.drawText(rect.adjusted(statusBar + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, StatusLabel::text(kind));
        return;
    }
    const int side = QFontMetrics(option.font).height();
    const bool selected = option.state & QStyle::State_Selected;
    const Ink ink = StatusLabel::symbolInk(kind);
    const QColor highlighted = palette.color(QPalette::HighlightedText);
    Symbols::icon(StatusLabel::symbol(kind), selected && ink == Ink(LabelTier::secondary) ? highlighted : inkColor(ink, palette))
        .paint(&painter, QRect(rect.left(), rect.center().y() - side / 2, side, side));
    painter.setPen(selected ? highlighted
                   : ink == Ink(LabelTier::secondary) ? labelColor(palette, LabelTier::secondary)
                                                      : labelColor(palette, LabelTier::primary));
    painter.drawText(rect.adjusted(side + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, StatusLabel::text(kind));
}

int JobItemDelegate::statusCellWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    const auto advance = [](const QFontMetricsF& m, const QString& text) { return int(std::ceil(m.horizontalAdvance(text))) + 1; };
    int widest = statusBar + 6 + advance(QFontMetricsF(Figures::font(font)), StatusLabel::text(StatusLabelKind::encoding(1)));
    for (const JobStatus status : {JobStatus::pending, JobStatus::completed, JobStatus::failed, JobStatus::cancelled, JobStatus::skipped})
        widest = std::max(widest, QFontMetrics(font).height() + 4 + advance(metrics, StatusLabel::text(statusKind(status, 0))));
    return statusLeading + widest + statusTrailing;
}

int JobItemDelegate::qualityCellWidth(const QString& title) {
    // The same air after the chip as before it.
    return qualityChipLeading + int(std::ceil(qualityChipSize(title).width())) + qualityChipLeading;
}

int JobItemDelegate::nameCellWidth(const QFont& font, JobListSource::Scope scope, const QString& name) {
    // Glyphs advance by fractions of a pixel on a scaled screen: rounding down would elide the name.
    const int text = int(std::ceil(QFontMetricsF(font).horizontalAdvance(name))) + 2;
    return nameLeading + int(pictureFrame(scope).width()) + pictureGap(scope) + text + notesMarkWidth(QFontMetrics(font)) +
           nameTrailing;
}

QSize JobItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const bool queue = model_.source().scope() == JobListSource::Scope::queue;
    const int lines = queue ? 2 : 1;
    size.setHeight(std::max({size.height(), QFontMetrics(option.font).height() * lines + 14, queue ? 46 : 34}));
    return size;
}

} // namespace shrinkwell
