#pragma once
// One card of the overview: its title with the group's sizes and time, then a row per line with the
// line's count, sizes and time and the buttons that open the line's list or queue all of it.
#include "appmodel/overview/OverviewData.h"
#include "appmodel/overview/OverviewPaces.h"
#include "ui/overview/OverviewCardFrame.h"

#include <QPushButton>

#include <vector>

namespace shrinkwell {

class OverviewCard : public OverviewCardFrame {
    Q_OBJECT

public:
    OverviewCard(const QString& title, const QString& symbol, const std::vector<OverviewData::Line>& lines,
                 const OverviewPaces& paces, const QString& info, QWidget* parent = nullptr);

    // "1 photo", "12 videos": the line's items, or those left out when it has none.
    static QString countText(const OverviewData::Line& line);
    // "1.2 GB → ≈ 400 MB".
    static QString sizeText(std::int64_t before, std::int64_t after, bool isRough);

    // The header's sizes and time; empty when the card adds up to nothing.
    QString headerText() const { return header_; }
    QPushButton* addButton(const std::string& lineID) const;
    QPushButton* showButton(const std::string& lineID) const;

Q_SIGNALS:
    void showRequested(const shrinkwell::OverviewData::Line& line);
    void addRequested(const shrinkwell::OverviewData::Line& line);

private:
    QString header_;
};

} // namespace shrinkwell
