#include "shell/WindowSettings.h"

#include <QSettings>

namespace shrinkwell {

WindowSettings::WindowSettings(QString file, QString group) : file_(std::move(file)), group_(std::move(group)) {
    QSettings stored(file_, QSettings::IniFormat);
    stored.beginGroup(group_);
    for (const QString& key : stored.childKeys()) values_.insert(key, stored.value(key));
}

WindowSettings::~WindowSettings() { lastWrite_.wait(); }

QVariant WindowSettings::value(const QString& key, const QVariant& fallback) const {
    return values_.value(key, fallback);
}

void WindowSettings::setValue(const QString& key, const QVariant& value) {
    values_.insert(key, value);
    // One thread takes the writes in turn, so the last value set is the one the file keeps.
    lastWrite_ = writer_.submit([file = file_, group = group_, key, value](std::stop_token) {
        QSettings stored(file, QSettings::IniFormat);
        stored.beginGroup(group);
        stored.setValue(key, value);
        stored.sync();
    });
}

} // namespace shrinkwell
