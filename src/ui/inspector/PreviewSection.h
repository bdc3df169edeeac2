#pragma once
// The top of the video inspector for one item: its picture (unless the in-window viewer shows the
// item), name, facts and risk badges.
#include "appmodel/inspector/InspectorDensity.h"
#include "ui/inspector/InspectorEnvironment.h"

#include <QWidget>

namespace shrinkwell {

class InspectorPreview;

class PreviewSection : public QWidget {
    Q_OBJECT

public:
    PreviewSection(const InspectorEnvironment& env, const MediaItem& item, InspectorDensity density,
                   QWidget* parent = nullptr);

    // "1:05 · 120 MB · 12 Mar 2024"
    static std::string factsLine(const MediaItem& item);
    // None while the in-window viewer shows the item.
    InspectorPreview* picture() const { return picture_; }

private:
    InspectorPreview* picture_ = nullptr;
};

} // namespace shrinkwell
