#pragma once
// The in-window viewer of one main window: whether it is open, what it shows, and the facts of the
// section it covers (the title "Back to …" names, whether items open, whether it may delete from the
// library). The viewer's content comes from a controller factory that the preview work installs;
// until then a plain stand-in names the item.
#include "ui/base/SidebarSection.h"
#include "ui/base/ViewerController.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace shrinkwell {

class AppModel;

class ViewerModel : public QObject {
    Q_OBJECT
public:
    using ControllerFactory = std::function<std::unique_ptr<ViewerController>(AppModel& model)>;

    struct SectionFacts {
        QString title;
        bool canOpen = false;
        bool allowsLibraryDeletion = false;
    };
    static SectionFacts factsOf(SidebarSection section);
    // The filters that decide what the browser lists: album, library kind, photo filter, video type,
    // photo year and resolution filter, joined by "|". The viewer closes when it changes.
    static std::string listIdentity(AppModel& model);

    explicit ViewerModel(QObject* parent = nullptr);
    ~ViewerModel() override;

    // Held weakly in spirit: the model outlives every window.
    void setModel(AppModel* model) { model_ = model; }
    AppModel* model() const { return model_; }
    void setControllerFactory(ControllerFactory factory) { factory_ = std::move(factory); }

    ViewerController* controller() const { return controller_.get(); }
    bool isOpen() const { return controller_ != nullptr; }
    const QString& sectionTitle() const { return facts_.title; }
    bool canOpen() const { return facts_.canOpen; }
    bool allowsLibraryDeletion() const { return facts_.allowsLibraryDeletion; }
    void setSection(SidebarSection section);

    // Opens an item, reusing the open viewer; nothing without a model.
    void showPreview(const MediaSource& source, const std::optional<MediaItem>& item = std::nullopt);
    // Opens a finished job's result.
    void openResult(const EncodeJob& job);
    // "Open in Viewer" (Space, the inspector's picture): the window's visible list opens its
    // selection. Nothing while the viewer is open or the section opens nothing.
    void openSelection();
    // Leaves a zoom when one is on, else closes, selects the shown item in its list and gives that list the focus.
    void back();
    // Whether the item shown is selected in its list once the viewer closed.
    enum class Reveal : bool { no, yes };
    // Nothing when closed.
    void close(Reveal reveal);

Q_SIGNALS:
    void openChanged(bool open);
    void sectionFactsChanged();
    // The visible list of the window opens its selected item.
    void openSelectionRequested();

private:
    bool open();

    AppModel* model_ = nullptr;
    ControllerFactory factory_;
    std::unique_ptr<ViewerController> controller_;
    SectionFacts facts_{QStringLiteral("Photos"), false, false};
};

} // namespace shrinkwell
