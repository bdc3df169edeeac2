#pragma once
// The "Originals Folder Layout" window's content: the editor on a private copy of the stored layout,
// with its own sample items. Done stores the layout and closes the window; Cancel or the close
// button leave the settings untouched. The storage settings follow whether one is open.
#include "ui/base/UiContext.h"

#include <QObject>
#include <QWidget>

#include <memory>

namespace shrinkwell {

class OriginalsLayoutEditor;
class OriginalsSamples;

// Whether an editor window is open, for the blocks that must not write the layout under it.
class LayoutWindowPresence : public QObject {
    Q_OBJECT

public:
    static LayoutWindowPresence& shared();
    bool isOpen() const { return open_ > 0; }

Q_SIGNALS:
    void changed(bool open);

private:
    friend class OriginalsLayoutWindow;
    void add(int delta);
    int open_ = 0;
};

class OriginalsLayoutWindow : public QWidget {
    Q_OBJECT

public:
    explicit OriginalsLayoutWindow(const UiContext& context, QWidget* parent = nullptr);
    ~OriginalsLayoutWindow() override;

    OriginalsLayoutEditor* editor() const { return editor_; }
    OriginalsSamples& samples() const { return *samples_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    UiContext context_;
    std::shared_ptr<OriginalsSamples> samples_;
    OriginalsLayoutEditor* editor_;
};

} // namespace shrinkwell
