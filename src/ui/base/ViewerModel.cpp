/*
 * Runs one window's in-window viewer, which counts as open exactly while a controller exists.
 * Showing an item or a result first goes through open(), which builds the controller if there is
 * none, then hands over the content, and only a change from closed to open is announced. Closing
 * takes the controller out, announces it and can return the focus to the list. Without an
 * installed factory, a label with the source's value stands in.
 */
#include "ui/base/ViewerModel.h"

#include "appmodel/AppModel.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace shrinkwell {

namespace {

// Stands in for the preview's stage until it is built: names what would be shown.
class PlaceholderController : public ViewerController {
public:
    // A parent widget may have deleted the label already; the QPointer is then null and the delete
    // does nothing.
    ~PlaceholderController() override { delete stage_.data(); }

    QWidget* stage() override {
        if (!stage_) {
            stage_ = new QLabel;
            stage_->setAlignment(Qt::AlignCenter);
            stage_->setAutoFillBackground(true);
            stage_->setBackgroundRole(QPalette::Base);
            // show() can run before the label exists, and refresh() then does nothing, so the text
            // has to be written here.
            refresh();
        }
        return stage_;
    }
    MediaSource current() const override { return current_; }
    void show(const MediaSource& source, const std::optional<MediaItem>&) override {
        current_ = source;
        refresh();
    }
    void showResult(const EncodeJob& job) override { show(job.source, std::nullopt); }

private:
    void refresh() {
        if (stage_) stage_->setText(QString::fromStdString(current_.value));
    }

    MediaSource current_;
    QPointer<QLabel> stage_;
};

std::string decimal(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : std::string(); }

} // namespace

ViewerModel::SectionFacts ViewerModel::factsOf(SidebarSection section) {
    const QString title = QString::fromStdString(shrinkwell::title(section));
    switch (section) {
    case SidebarSection::overview:
    case SidebarSection::statistics:
        return {title, false, false};
    case SidebarSection::photos:
    case SidebarSection::videos:
        return {title, true, true};
    case SidebarSection::localFiles:
    case SidebarSection::queue:
    case SidebarSection::completed:
    case SidebarSection::keptAsIs:
    case SidebarSection::failed:
        break;
    }
    // Local files and the job sections open items but do not allow deletion from the library.
    return {title, true, false};
}

std::string ViewerModel::listIdentity(AppModel& model) {
    const AppSettings& settings = model.settings();
    const auto& album = model.albums().selectedAlbum();
    const auto& type = model.videoList().videoType();
    // Absent values leave an empty part but keep their separator, so parts cannot shift into each
    // other: with no album, type or year the result reads "|kind|show|||resolution".
    return (album ? album->id : std::string()) + "|" + rawValue(settings.libraryKind()) + "|" +
           rawValue(settings.photoShow()) + "|" + (type ? rawValue(*type) : std::string()) + "|" +
           decimal(settings.photoYear()) + "|" + rawValue(settings.resolutionFilter());
}

ViewerModel::ViewerModel(QObject* parent) : QObject(parent) {}

ViewerModel::~ViewerModel() = default;

void ViewerModel::setSection(SidebarSection section) {
    const SectionFacts facts = factsOf(section);
    // The initial facts already carry the title "Photos" but with canOpen false, so comparing
    // titles alone would miss the first switch to that section.
    if (facts.title == facts_.title && facts.canOpen == facts_.canOpen &&
        facts.allowsLibraryDeletion == facts_.allowsLibraryDeletion)
        return;
    facts_ = facts;
    Q_EMIT sectionFactsChanged();
}

void ViewerModel::showPreview(const MediaSource& source, const std::optional<MediaItem>& item) {
    // Read before open(), since afterwards isOpen() is true either way. The signal waits until the
    // content is set, so its listeners find the item in place.
    const bool wasOpen = isOpen();
    if (!open()) return;
    controller_->show(source, item);
    if (!wasOpen) Q_EMIT openChanged(true);
}

void ViewerModel::openResult(const EncodeJob& job) {
    const bool wasOpen = isOpen();
    if (!open()) return;
    controller_->showResult(job);
    if (!wasOpen) Q_EMIT openChanged(true);
}

void ViewerModel::openSelection() {
    if (!isOpen() && canOpen()) Q_EMIT openSelectionRequested();
}

bool ViewerModel::open() {
    if (controller_) return true;
    if (!model_) return false;
    // A factory may return null; the viewer then stays closed and the callers show and announce
    // nothing.
    controller_ = factory_ ? factory_(*model_) : std::make_unique<PlaceholderController>();
    return controller_ != nullptr;
}

void ViewerModel::back() {
    // When a zoom was on, this call only ends it, and a second call is needed to close.
    if (!controller_ || controller_->leaveZoom()) return;
    close(Reveal::yes);
}

void ViewerModel::close(Reveal reveal) {
    if (!controller_) return;
    // Taken while the controller is still there, because the list needs the key after it is gone.
    const std::string key = controller_->current().itemKey();
    controller_->close();
    // The stage may still be in the middle of an event of its own: let it go after that.
    auto closing = std::shared_ptr<ViewerController>(std::move(controller_));
    // The lambda holds the last reference once this function returns, so the controller is
    // destroyed after the timer has fired. Its member pointer is already null, so listeners of the
    // signal below see a closed viewer.
    QTimer::singleShot(0, this, [closing] {});
    Q_EMIT openChanged(false);
    // The list is in view again: it selects the item shown and takes the keys at once, before a
    // following key could reach whatever Qt gave the focus to when the stage hid.
    if (reveal == Reveal::yes && model_) model_->previewNavigator().returnFocus(key);
}

} // namespace shrinkwell
