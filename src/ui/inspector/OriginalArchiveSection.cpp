/*
 * Fills the collapsed section that shows one item's example archive paths and the settings behind
 * them. The section hands its base a factory, and the widget that factory makes listens to both
 * the settings and the example's read. Either signal empties the column and builds it again from
 * current values, so no row is ever patched. Building the archived case also starts the read, and
 * the answer comes back as another rebuild that swaps the status text for the paths.
 */
#include "ui/inspector/OriginalArchiveSection.h"

#include "ui/base/QtMainQueue.h"
#include "ui/base/WindowRegistry.h"
#include "appmodel/layout/OriginalArchiveExample.h"
#include "ui/inspector/InkLabel.h"
#include "ui/kit/QtText.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace shrinkwell {

namespace {

// Reads outlive any one inspector; their answers come back through the application's own queue.
MainQueue& applicationQueue() {
    // Built at the first call and kept until the program ends, so the application object must
    // exist before any content is made.
    static QtMainQueue queue(QCoreApplication::instance());
    return queue;
}

// The section's content, rebuilt in place when the settings or the read's answer change.
class OriginalArchiveContent : public QWidget {
public:
    OriginalArchiveContent(const InspectorEnvironment& env, const MediaItem& item)
        : env_(env), item_(item), example_(std::make_shared<OriginalArchiveExample>(applicationQueue(), item)) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(6);
        // The name of the changed setting is ignored: a change of any one rebuilds the whole
        // column.
        settingsObserver_ = env_.settings().changed.connect([this](std::string_view) { rebuild(); });
        exampleObserver_ = example_->changed.connect([this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        // takeAt gives up only the layout entry, which does not own its widget, so both have to be
        // deleted here or the old rows would stay behind as children of this widget.
        while (QLayoutItem* entry = column_->takeAt(0)) {
            if (entry->widget()) entry->widget()->deleteLater();
            delete entry;
        }
        AppSettings& s = env_.settings();
        const bool archives = OriginalArchiveExample::archivesOriginal(item_.source, s);
        // This does not depend on `archives`: a local file keeps its box while originals are kept,
        // whichever way the box stands, so the choice can be reversed here.
        if (item_.source.isFile() && s.keepOriginals()) {
            auto* copy = new QCheckBox(tr("Copy local originals to Originals"));
            copy->setChecked(s.copyLocalOriginals());
            // The change rebuilds this content; the old box goes once its signal has returned.
            connect(copy, &QCheckBox::toggled, this, [&s](bool on) { s.setCopyLocalOriginals(on); });
            column_->addWidget(copy);
        }
        // Every rebuild comes through here, including the one the example's own answer sets off,
        // so start() has to tolerate being called again.
        if (archives) {
            // The read starts once the example is shown, and only then.
            example_->start();
            auto* stack = new QWidget;
            auto* lines = new QVBoxLayout(stack);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(4);
            lines->addWidget(new InkLabel(tr("Example path"), LabelTier::secondary, Typography::font(TextStyle::body)));
            const auto paths = example_->lines(s.originalsLayout());
            for (const auto& path : paths) {
                auto* line = new InkLabel(qs(path), LabelTier::primary, Typography::font(TextStyle::body));
                line->setWordWrap(true);
                line->setTextInteractionFlags(Qt::TextSelectableByMouse);
                lines->addWidget(line);
            }
            // With no paths to show, the example's status stands in their place under the same
            // heading.
            if (paths.empty())
                lines->addWidget(new InkLabel(qs(example_->status()), LabelTier::secondary, Typography::font(TextStyle::body)));
            column_->addWidget(stack);
            auto* edit = new QPushButton(tr("Edit Folders and Names\u2026"));
            // The lambda copies the windows pointer, which may be null; the button then does
            // nothing.
            connect(edit, &QPushButton::clicked, this, [windows = env_.windows] {
                if (windows) windows->originalsLayout.open();
            });
            column_->addWidget(edit, 0, Qt::AlignLeft);
        } else if (!s.keepOriginals()) {
            // When originals are kept but this item is not archived, neither branch adds anything
            // and only the box above can remain.
            auto* off = new InkLabel(tr("Archiving is turned off in Settings \u2192 Storage."), LabelTier::secondary,
                                     Typography::font(TextStyle::body));
            off->setWordWrap(true);
            column_->addWidget(off);
        }
    }

    // The environment and the item are held as copies, so the content does not rely on the
    // constructor's references staying alive.
    InspectorEnvironment env_;
    MediaItem item_;
    std::shared_ptr<OriginalArchiveExample> example_;
    QVBoxLayout* column_;
    Connection settingsObserver_;
    Connection exampleObserver_;
};

} // namespace

// The summary is worked out once, from the settings at construction; the content alone follows
// later changes by itself. The factory captures its own copies of the environment and the item.
OriginalArchiveSection::OriginalArchiveSection(const InspectorEnvironment& env, const MediaItem& item,
                                               InspectorDensity density, QWidget* parent)
    : InspectorSection(tr("Original Archive"),
                       qs(OriginalArchiveExample::summary(OriginalArchiveExample::archivesOriginal(item.source, env.settings()))),
                       originalArchiveSectionKey, Start::collapsed, env.viewSettings(), density,
                       [env, item](const InspectorDensity&) { return new OriginalArchiveContent(env, item); }, parent) {}

} // namespace shrinkwell
