/*
 * Lays out a preview's choices as clickable rows and rebuilds them from the controller when
 * something they depend on changes. The constructor builds the fixed frame once: heading, reason,
 * box for the rows and Compare button. The watched signals and a click on a row end in refresh(),
 * which throws the old rows away and makes new ones, so no row is updated in place. The choice
 * itself is not stored here: which row is marked, tinted or given sizes is asked of the controller
 * on each pass.
 */
#include "ui/preview/PreviewQualityList.h"

#include "appmodel/AppModel.h"
#include "appmodel/PhotoEstimates.h"
#include "appmodel/VideoEstimates.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

using Choice = PreviewSession::Choice;

QString titleOf(const Choice& choice) {
    switch (choice.value) {
    case Choice::Case::photoOriginal: return QObject::tr("Original");
    case Choice::Case::photo: return qs(PreviewSession::title(choice.photoQuality));
    case Choice::Case::video: return qs(PreviewSession::title(choice.videoQuality));
    }
    return {};
}

// One row: a flat button whose label is laid out from child widgets; tinted while shown.
class QualityRow : public QAbstractButton {
public:
    // The layout is made here, so layout() is not null for the two size hints below. refresh()
    // fills it and casts it to QHBoxLayout without a check, so the type must stay the same.
    explicit QualityRow(QWidget* parent) : QAbstractButton(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
    }
    // Shown and checked are separate: shown_ drives the tint, while the checked state and the
    // filled mark follow isChosen(). The controller is asked for each on its own, so a row can
    // have one without the other.
    void setShown(bool shown) {
        shown_ = shown;
        update();
    }
    bool isShown() const { return shown_; }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // QAbstractButton leaves painting to its subclass, and the child labels draw themselves, so
    // only the background is drawn here. A shown row gets 16% accent whether hovered or not, a
    // merely hovered one 6%, and other rows nothing.
    void paintEvent(QPaintEvent*) override {
        if (!shown_ && !underMouse()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = Brand::accent(palette());
        tint.setAlphaF(shown_ ? 0.16 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(rect(), 7, 7);
    }
    // The hover tint depends on underMouse(), so entering and leaving must ask for a repaint;
    // otherwise the tint would change only with some later update.
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    bool shown_ = false;
};

QLabel* transparentLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a row (a button) a label would paint in the button's text colour, not in its tint.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

void tint(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

// The controller is kept by reference and must outlive the list. The first rows come from the
// refresh() at the end, once the watches are in place.
PreviewQualityList::PreviewQualityList(PreviewController& controller, QString title, CompareButton compare,
                                       QWidget* parent)
    : QWidget(parent), controller_(controller), title_(std::move(title)),
      showsCompare_(compare == CompareButton::shown) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    heading_ = new QWidget(this);
    auto* headingRow = new QHBoxLayout(heading_);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(6);
    auto* heading = new QLabel(title_, heading_);
    heading->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    tint(heading, labelColor(palette(), LabelTier::secondary));
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    info_ = new InfoButton(QString(), {}, {}, heading_);
    headingRow->addWidget(info_);
    column->addWidget(heading_);
    reason_ = new QLabel(this);
    reason_->setWordWrap(true);
    tint(reason_, labelColor(palette(), LabelTier::secondary));
    column->addWidget(reason_);
    rowsBox_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    column->addWidget(rowsBox_);
    compare_ = new QPushButton(Symbols::icon(QStringLiteral("rectangle.split.2x1"), palette(), LabelTier::primary),
                               tr("Compare with Original\u2026"), this);
    column->addSpacing(4);
    column->addWidget(compare_, 0, Qt::AlignLeft);
    // Item and model are looked up at the click, not captured, so the request describes what the
    // session holds then. With no model, no item or no openComparison set, the click does nothing.
    connect(compare_, &QPushButton::clicked, this, [this] {
        AppModel* model = controller_.session().model();
        const auto& item = controller_.session().item();
        if (!model || !item || !openComparison) return;
        openComparison(ComparisonRequest{item->source, model->enqueuer().videoProfile(*item)});
    });

    PreviewSession& session = controller.session();
    auto again = [this] { refresh(); };
    watches_.push_back(session.itemChanged.connect(again));
    watches_.push_back(session.shownQualityChanged.connect(again));
    watches_.push_back(session.photoQualityChanged.connect(again));
    watches_.push_back(controller.variants().changed.connect(again));
    if (AppModel* model = session.model()) {
        watches_.push_back(model->settings().changed.connect([this](std::string_view) { refresh(); }));
        watches_.push_back(model->toolchainChanged.connect(again));
        // A video's quality is the item's override, kept by the model for the whole application.
        watches_.push_back(model->videoList().filteredVideoItemsChanged.connect(again));
        watches_.push_back(model->enqueuer().videoQualitiesChanged.connect(again));
        // Sizes follow the estimates as they arrive.
        for (Connection& c : VideoEstimates(*model).onChange(again)) watches_.push_back(std::move(c));
        for (Connection& c : PhotoEstimates(*model).onChange(again)) watches_.push_back(std::move(c));
    }
    refresh();
}

// isHidden() reflects the label's own hidden flag, not whether its window is on screen, so the
// text can be read before the window is shown.
QString PreviewQualityList::reasonText() const { return reason_->isHidden() ? QString() : reason_->text(); }

void PreviewQualityList::refresh() {
    PreviewSession& session = controller_.session();
    const auto& item = session.item();
    AppModel* model = session.model();
    // A row's own click handler calls refresh(), so a row may still be emitting clicked here and
    // must not be deleted on the spot. deleteLater() leaves that to the event loop, while clearing
    // rows_ at once keeps rows() to the new set.
    for (QAbstractButton* row : rows_) row->deleteLater();
    rows_.clear();
    const bool shown = item.has_value();
    heading_->setVisible(shown);
    // The reason and the Compare button are hidden first and brought back only by the branch that
    // needs them, so an early return leaves nothing stale from the item before.
    reason_->hide();
    rowsBox_->setVisible(shown);
    compare_->hide();
    if (!shown) return;
    info_->setText(qs(controller_.qualityInfo(*item)));
    if (const auto reason = controller_.notCompressedReason(*item)) {
        reason_->setText(qs(*reason));
        reason_->show();
        rowsBox_->hide();
        return;
    }
    const auto choices = session.choices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice choice = choices[i];
        // Numbers count from 1: the choice at index 0 gets the cap 1, and help() receives the same
        // number.
        const int number = int(i) + 1;
        auto* row = new QualityRow(rowsBox_);
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        auto* mark = transparentLabel(row);
        mark->setFixedWidth(16);
        const bool chosen = controller_.isChosen(choice);
        // A chosen row gets the filled check in the accent colour, even when it is the original.
        // Otherwise the original has a photo symbol and a quality an empty circle.
        const QString symbol = chosen ? QStringLiteral("checkmark.circle.fill")
                               : choice.value == Choice::Case::photoOriginal ? QStringLiteral("photo")
                                                                              : QStringLiteral("circle");
        mark->setPixmap((chosen ? Symbols::icon(symbol, Brand::accent(palette()))
                                : Symbols::icon(symbol, palette(), LabelTier::secondary))
                            .pixmap(16, 16));
        layout->addWidget(mark);
        auto* title = transparentLabel(row);
        title->setText(titleOf(choice));
        layout->addWidget(title);
        layout->addStretch(1);
        layout->addSpacing(6);
        // Known sizes are printed, estimates in the secondary colour and others in the primary
        // one. Without sizes, a quality row gets a spinner while the variants are in the working
        // state, and the original's row stays blank there.
        if (const auto sizes = controller_.sizes(choice, *item)) {
            auto* text = transparentLabel(row);
            text->setFont(Figures::font(font()));
            text->setText(qs(sizes->text));
            tint(text, labelColor(palette(), sizes->isEstimate ? LabelTier::secondary : LabelTier::primary));
            layout->addWidget(text);
            if (sizes->saving) {
                auto* saving = transparentLabel(row);
                saving->setFont(Figures::font(font()));
                saving->setText(qs(*sizes->saving));
                saving->setMinimumWidth(40);
                saving->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                tint(saving, sizes->keptAsIs ? labelColor(palette(), LabelTier::secondary)
                                             : Brand::color(SystemColor::green, palette()));
                layout->addWidget(saving);
            }
        } else if (choice.value != Choice::Case::photoOriginal &&
                   controller_.variants().state() == PhotoVariantsModel::State::working()) {
            auto* spinner = new Spinner(row);
            spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(spinner);
        }
        auto* cap = new KeyCap(QString::number(number), row);
        cap->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(cap);
        row->setShown(controller_.isShown(choice));
        row->setToolTip(qs(controller_.help(choice, number)));
        row->setAccessibleName(titleOf(choice));
        row->setCheckable(true);
        row->setChecked(chosen);
        // Clicking a checkable button flips its checked state by itself. The explicit refresh()
        // replaces the row with one that takes its state from isChosen(), even if choose() sets
        // off none of the watched signals.
        connect(row, &QAbstractButton::clicked, this, [this, choice] { controller_.session().choose(choice); refresh(); });
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    // Reached only when rows were built, so an item with a reason has no Compare button. A
    // toolchain error reported by the model disables it.
    if (item->kind == MediaKind::video && showsCompare_) {
        compare_->show();
        compare_->setEnabled(!model || !model->toolchainError());
        compare_->setToolTip(tr("Encode a short sample with %1 and compare it with the original")
                                 .arg(qs(PreviewSession::title(session.videoQuality()))));
    }
}

} // namespace shrinkwell
