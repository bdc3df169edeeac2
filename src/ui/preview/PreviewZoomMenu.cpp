/*
 * Keeps one shared list of stages with their zoom models and points four menu items at the stage
 * that is visible in the active window. Stages join through enlist; add builds the items, and both
 * its refresh and its click handlers look the stage up anew, so no menu item stores a model. The
 * list is a plain static vector without a lock, so it belongs to the GUI thread.
 */
#include "ui/preview/PreviewZoomMenu.h"

#include "appmodel/preview/PreviewZoomModel.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace shrinkwell::PreviewZoomMenu {

namespace {

// The zoom model is borrowed and has no guard, so it must stay alive while its stage is listed.
struct Enlisted {
    QPointer<::QWidget> stage;
    PreviewZoomModel* zoom;
    std::function<bool(PreviewZoomModel::Mode)> allows;
};

std::vector<Enlisted>& enlisted() {
    static std::vector<Enlisted> stages;
    return stages;
}

// The text after a tab shows as the item's key without making it a shortcut.
QString withKey(const QString& title, const QString& key) { return title + QLatin1Char('\t') + key; }

} // namespace

void enlist(::QWidget* stage, PreviewZoomModel& zoom, std::function<bool(PreviewZoomModel::Mode)> allows) {
    auto& stages = enlisted();
    std::erase_if(stages, [](const Enlisted& e) { return e.stage.isNull(); });
    stages.push_back({stage, &zoom, std::move(allows)});
    QObject::connect(stage, &QObject::destroyed, [stage] {
        // The guard may already be null when destroyed arrives, so entries match by null or by
        // address; the captured pointer is compared, not dereferenced.
        std::erase_if(enlisted(), [stage](const Enlisted& e) { return e.stage.isNull() || e.stage == stage; });
    });
}

namespace {

// The result points into the vector, so use it before the next enlist or removal. When several
// stages qualify, the earliest enlisted wins.
const Enlisted* focusedStage() {
    for (const Enlisted& e : enlisted())
        if (e.stage && e.stage->isVisible() && e.stage->window()->isActiveWindow()) return &e;
    return nullptr;
}

// The focused preview's zoom when it may enter `mode` now, or leave it: the item then acts as its key
// would, and is disabled where the key is refused.
PreviewZoomModel* focusedFor(PreviewZoomModel::Mode mode) {
    const Enlisted* e = focusedStage();
    if (!e) return nullptr;
    return !e->allows || e->allows(mode) || e->zoom->mode() == mode ? e->zoom : nullptr;
}

} // namespace

PreviewZoomModel* focused() {
    const Enlisted* e = focusedStage();
    return e ? e->zoom : nullptr;
}

void add(QMenu& menu) {
    using Mode = PreviewZoomModel::Mode;
    QAction* actual = menu.addAction(QString());
    QAction* loupe = menu.addAction(QString());
    QAction* in = menu.addAction(withKey(QObject::tr("Zoom In"), QStringLiteral("+")));
    QAction* out = menu.addAction(withKey(QObject::tr("Zoom Out"), QStringLiteral("\u2212")));
    menu.addSeparator();
    auto refresh = [actual, loupe, in, out] {
        PreviewZoomModel* zoom = focused();
        actual->setText(withKey(zoom && zoom->isActualSize() ? QObject::tr("Zoom to Fit") : QObject::tr("Zoom to Actual Size"),
                                QStringLiteral("Z")));
        loupe->setText(withKey(zoom && zoom->mode() == Mode::loupe ? QObject::tr("Hide Loupe") : QObject::tr("Show Loupe"),
                               QStringLiteral("L")));
        actual->setEnabled(focusedFor(Mode::actualSize));
        loupe->setEnabled(focusedFor(Mode::loupe));
        in->setEnabled(zoom && zoom->canZoomIn());
        out->setEnabled(zoom && zoom->canZoomOut());
    };
    refresh();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, refresh);
    QObject::connect(actual, &QAction::triggered, [] {
        if (PreviewZoomModel* zoom = focusedFor(Mode::actualSize)) {
            // In actualSize mode at another scale, say 2, the item sets the scale to 1 and stays
            // in the mode, as its title "Zoom to Actual Size" promises. Once isActualSize holds,
            // the same item toggles the mode off.
            if (zoom->mode() != Mode::actualSize || zoom->isActualSize()) zoom->toggle(Mode::actualSize);
            else zoom->setScale(1);
        }
    });
    QObject::connect(loupe, &QAction::triggered, [] {
        if (PreviewZoomModel* zoom = focusedFor(Mode::loupe)) zoom->toggle(Mode::loupe);
    });
    QObject::connect(in, &QAction::triggered, [] {
        if (PreviewZoomModel* zoom = focused()) zoom->zoomIn();
    });
    QObject::connect(out, &QAction::triggered, [] {
        if (PreviewZoomModel* zoom = focused()) zoom->zoomOut();
    });
}

} // namespace shrinkwell::PreviewZoomMenu
