#pragma once
// First contact, while no library has been opened: what the program does and leaves untouched, and
// the ways on: open a library folder, make a new one, or work with local files instead.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"
#include "ui/main/LibraryFolderChooser.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace shrinkwell {

class SymbolLabel;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(const UiContext& context, QWidget* parent = nullptr);

    LibraryFolderChooser& chooser() { return chooser_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* localFilesButton() const { return localFiles_; }
    // Why the last folder the user picked held no library; empty when nothing failed.
    QString problem() const;
    // The promise about originals, as the settings make it true.
    QString originalsLine() const;

private:
    void refreshProblem();
    void refreshOriginals();

    UiContext context_;
    LibraryFolderChooser chooser_;
    QLabel* problem_ = nullptr;
    SymbolLabel* originals_ = nullptr;
    QWidget* promises_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* localFiles_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
