#pragma once
// The editor's "Example" pane: where the sample originals would be saved under the layout being
// edited, as a folder tree under "Originals". Planned as the originals store names files, so the
// tree shows exactly the names the store would give these samples.
#include "appmodel/layout/OriginalsPreview.h"

#include <QWidget>

#include <vector>

namespace shrinkwell {

class InfoButton;
class TreeRowsView;

class OriginalsTreePreview : public QWidget {
    Q_OBJECT

public:
    explicit OriginalsTreePreview(QWidget* parent = nullptr);

    // Where the samples come from: the built-in demo set or the user's library.
    enum class SampleSource : bool { demo, library };
    void show(const OriginalsLayout& layout, const std::vector<OriginalsLayout::Sample>& samples, SampleSource source);
    const std::vector<TreeRow>& rows() const;
    InfoButton* infoButton() const { return info_; }

    static QString help(SampleSource source);

private:
    InfoButton* info_;
    TreeRowsView* list_;
};

// The tree's rows, painted one under the other; a row's tooltip is its whole title, which the row
// may cut in the middle.
class TreeRowsView : public QWidget {
    Q_OBJECT

public:
    explicit TreeRowsView(QWidget* parent = nullptr);
    void setRows(std::vector<TreeRow> rows);
    const std::vector<TreeRow>& rows() const { return rows_; }
    int rowHeight() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TreeRow> rows_;
};

} // namespace shrinkwell
