#pragma once
// A library is open but has not been read yet: starts the first scan.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

class QPushButton;

namespace shrinkwell {

class ScanLibraryPrompt : public QWidget {
    Q_OBJECT
public:
    explicit ScanLibraryPrompt(const UiContext& context, QWidget* parent = nullptr);

    QPushButton* scanButton() const { return scan_; }

private:
    void refresh();

    UiContext context_;
    QPushButton* scan_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
