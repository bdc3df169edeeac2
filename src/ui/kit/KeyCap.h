#pragma once
// A keyboard key drawn as a small cap, for hints such as "Space to preview".
#include <QWidget>

namespace shrinkwell {

class KeyCap : public QWidget {
    Q_OBJECT

public:
    explicit KeyCap(QString key, QWidget* parent = nullptr);
    const QString& key() const { return key_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
};

} // namespace shrinkwell
