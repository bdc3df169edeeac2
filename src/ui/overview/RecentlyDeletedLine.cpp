/*
 * Keeps one line about Recently Deleted in step with the model's object for it. look asks that
 * object to read again, and its change signal leads to refresh, which updates the text, button and
 * visibility. Without a model the line stays hidden.
 */
#include "ui/overview/RecentlyDeletedLine.h"

#include "appmodel/AppModel.h"
#include "appmodel/library/RecentlyDeletedSpace.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/main/EmptyRecentlyDeleted.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace shrinkwell {

RecentlyDeletedLine::RecentlyDeletedLine(const UiContext& context, QWidget* parent)
    : OverviewCardFrame(parent), context_(context) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    text_ = new SymbolLabel(this);
    row->addWidget(text_);
    row->addStretch();
    empty_ = new QPushButton(tr("Empty Recently Deleted…"), this);
    empty_->setAutoDefault(false);
    row->addWidget(empty_);
    setVisible(false);
    if (!context_.model) return;
    space_ = &context_.model->recentlyDeleted();
    connect(empty_, &QPushButton::clicked, this, [this] { EmptyRecentlyDeleted::confirmAndEmpty(*this, *space_); });
    connections_.push_back(space_->changed.connect([this] { refresh(); }));
    refresh();
}

QString RecentlyDeletedLine::text() const { return shown_; }

void RecentlyDeletedLine::look() {
    // The pointer is null without a model. refresh needs no such test, as it is called only once
    // the pointer is set.
    if (space_) space_->refresh();
}

void RecentlyDeletedLine::refresh() {
    shown_ = QString::fromStdString(space_->lineText());
    text_->set(QStringLiteral("trash"), LabelTier::secondary, shown_, LabelTier::primary);
    empty_->setEnabled(!space_->isEmptying());
    setVisible(space_->holdsSomething());
}

} // namespace shrinkwell
