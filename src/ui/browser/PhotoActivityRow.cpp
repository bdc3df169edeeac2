/*
 * Shows a row about photo work in progress: a spinner, a text, at most one link and a help button.
 * Signals from the resolver, the scan, the estimates and the list all lead to refresh, which reads
 * the current state afresh, lets PhotoActivity choose what to tell and rewrites the row. The
 * chosen activity is kept, so that a click on the link acts on what the row last showed.
 */
#include "ui/browser/PhotoActivityRow.h"

#include "appmodel/AppModel.h"
#include "appmodel/ScanController.h"
#include "lists/MediaListModel.h"
#include "photo/estimate/PhotoEstimateStore.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace shrinkwell {

// The model and the list are held by reference and must outlive the row.
PhotoActivityRow::PhotoActivityRow(AppModel& model, MediaListModel& list, QWidget* parent)
    : QWidget(parent), model_(model), list_(list), spinner_(new Spinner(this)), text_(new QLabel(this)),
      link_(new QLabel(this)), info_(new InfoButton(QString::fromUtf8(PhotoActivity::readingHelp), {}, {}, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(spinner_);
    row->addWidget(text_);
    row->addWidget(link_);
    row->addWidget(info_);
    row->addStretch();
    text_->setFont(Figures::font(Typography::font(TextStyle::callout)));
    link_->setFont(Typography::font(TextStyle::callout));
    link_->setTextFormat(Qt::RichText);
    connect(link_, &QLabel::linkActivated, this, [this] { follow(); });

    connections_.push_back(model_.photoResolver().changed.connect([this] { refresh(); }));
    connections_.push_back(model_.scan().stateChanged.connect([this] { refresh(); }));
    connections_.push_back(model_.photoEstimates().activityChanged.connect([this] { refresh(); }));
    connections_.push_back(list_.stateChanged.connect([this] { refresh(); }));
    // Work may already be running when the row is created, and the signals tell only of later
    // changes.
    refresh();
}

void PhotoActivityRow::refresh() {
    const PhotoEstimateStore& estimates = model_.photoEstimates();
    activity_ = PhotoActivity::of({.isResolving = model_.photoResolver().isRunning(),
                                   .resolutionDone = model_.photoResolver().done(),
                                   .resolutionTotal = model_.photoResolver().total(),
                                   .isCheckingLibrary = model_.scan().isCheckingLibrary(),
                                   .isMeasuring = estimates.isMeasuring(),
                                   .measureDone = estimates.progressDone(),
                                   .measureTotal = estimates.progressTotal(),
                                   .sortKey = list_.sort().key});
    using Kind = PhotoActivity::Kind;
    // A hidden row stays connected, so it comes back by itself when work starts.
    setVisible(activity_.kind != Kind::none);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    text_->setPalette(pal);
    text_->setText(QString::fromStdString(activity_.text));
    // Stop wins over Sort Now when both would apply; follow tests in the same order, so the label
    // and the action agree.
    const QString link = activity_.kind == Kind::measuring ? QStringLiteral("Stop")
                         : activity_.offersSortNow         ? QStringLiteral("Sort Now")
                                                           : QString();
    // The colour is written into the link: a rich-text label keeps the colour it was laid out with
    // when only the palette changes.
    link_->setText(link.isEmpty() ? QString()
                                  : QStringLiteral("<a href=\"#\" style=\"color:%1\">%2</a>")
                                        .arg(palette().color(QPalette::Link).name(), link));
    link_->setVisible(!link.isEmpty());
    info_->setVisible(activity_.kind == Kind::readingSizes);
}

void PhotoActivityRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The link's colour is fixed in its text, so a palette change needs a full refresh. That sets
    // the palette of the text label, not of the row, and so does not lead back here.
    if (event->type() == QEvent::PaletteChange) refresh();
}

// A click that comes when neither case holds does nothing.
void PhotoActivityRow::follow() {
    if (activity_.kind == PhotoActivity::Kind::measuring) return model_.photoEstimates().cancel();
    // A full re-sort by the current sort, at once rather than when reading ends.
    if (activity_.offersSortNow) list_.handle({.kind = MediaListEvent::Kind::resort});
}

} // namespace shrinkwell
