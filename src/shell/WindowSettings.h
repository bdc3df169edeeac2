#pragma once
// A window's own settings in an INI file of the storage folder, one group per window.
#include "runtime/TaskPool.h"

#include <QString>
#include <QVariantMap>

namespace shrinkwell {

// Read once when made; each value set holds at once and is written to the file, and synced, on a
// thread of its own, in the order set: a sync behind other work on the disk held the window's thread
// for tens of milliseconds at every section change.
class WindowSettings {
public:
    WindowSettings(QString file, QString group);
    // Returns once every value set is in the file, so the next window (or the next start) reads it.
    ~WindowSettings();
    WindowSettings(const WindowSettings&) = delete;
    WindowSettings& operator=(const WindowSettings&) = delete;

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& value);

private:
    const QString file_;
    const QString group_;
    QVariantMap values_;
    Task lastWrite_;
    TaskPool writer_{1, "Shrinkwell.wini"};
};

} // namespace shrinkwell
