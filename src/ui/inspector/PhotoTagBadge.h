#pragma once
// One photo tag as a small coloured capsule; clicking it opens a popover saying what happens to
// that aspect of the photo in the copy.
#include "model/photos/PhotoCandidate.h"
#include "ui/kit/Brand.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>



namespace shrinkwell {

class PhotoTagBadge : public QAbstractButton {
    Q_OBJECT

public:
    // Without a text or help: the tag's plain label and its help for a photo without facts.
    PhotoTagBadge(PhotoTag tag, std::optional<QString> text = std::nullopt, std::optional<QString> help = std::nullopt,
                  QWidget* parent = nullptr);

    PhotoTag tag() const { return tag_; }
    bool isShown() const { return popover_ != nullptr && popover_->isVisible(); }
    QFrame* popover() const { return popover_; }
    // Grey for a tag that keeps the photo as it is, orange for a caveat, purple otherwise.
    static Ink ink(PhotoTag tag);
    static QString defaultLabel(PhotoTag tag);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    PhotoTag tag_;
    QString text_;
    QString help_;
    QPointer<QFrame> popover_;
};

} // namespace shrinkwell
