/*
 * Shows a running scan as a bar with a line of text under it. The constructor builds the widgets,
 * subscribes to the scan's stateChanged and calls refresh once; from then on each signal makes
 * refresh copy progress and message from the scan.
 */
#include "ui/main/ScanProgressView.h"

#include "appmodel/AppModel.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/Typography.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace shrinkwell {

ScanProgressView::ScanProgressView(const UiContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->addStretch(1);

    auto* title = new QLabel(tr("Scanning Your Library…"), this);
    title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(320);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);

    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setFont(Figures::font(font())); // counts change in place and must not jiggle
    message_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(message_);

    auto* info = new InfoButton(
        tr("Only names, dates and sizes are read. Nothing is downloaded, and your library is not changed."), {}, {},
        this);
    layout->addWidget(info, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    if (context_.model)
        connections_.push_back(context_.model->scan().stateChanged.connect([this] { refresh(); }));
    // The first fill, for a view created while a scan is already under way: it does not wait for
    // the next signal.
    refresh();
}

QString ScanProgressView::message() const { return message_->text(); }

void ScanProgressView::refresh() {
    if (!context_.model) return;
    const auto& scan = context_.model->scan();
    // Progress outside 0 to 1 is held at the nearer end, so the value stays within the bar's
    // range: 1.2 becomes 1.0 and gives 1000, and 0.4567 gives 457.
    const double progress = std::clamp(scan.auditProgress(), 0.0, 1.0);
    bar_->setValue(int(std::lround(progress * barSteps)));
    message_->setText(QString::fromStdString(scan.auditMessage()));
}

} // namespace shrinkwell
