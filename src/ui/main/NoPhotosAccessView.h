#pragma once
// The library folder could not be read: says why and offers another folder, a new library or local files.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"
#include "ui/main/LibraryFolderChooser.h"

#include <QWidget>

#include <vector>

class QPushButton;

namespace shrinkwell {

class ContentUnavailableView;

class NoPhotosAccessView : public QWidget {
    Q_OBJECT
public:
    explicit NoPhotosAccessView(const UiContext& context, QWidget* parent = nullptr);

    LibraryFolderChooser& chooser() { return chooser_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* localFilesButton() const { return localFiles_; }
    QString description() const;

private:
    void refresh();

    UiContext context_;
    LibraryFolderChooser chooser_;
    ContentUnavailableView* panel_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* localFiles_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
