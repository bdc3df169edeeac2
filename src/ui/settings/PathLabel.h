#pragma once
// A folder's path on one line in the secondary colour, the home folder shown as "~" and a long path
// cut in its middle so both ends stay readable; the tooltip holds the whole path.
#include <QLabel>

#include <string>

namespace shrinkwell {

class PathLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The path with the home folder as "~".
    static QString tildePath(const std::string& path);
    void setPath(const std::string& path);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString full_;
};

} // namespace shrinkwell
