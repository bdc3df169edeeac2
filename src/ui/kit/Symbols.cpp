/*
 * Turns the screens' symbol names into icons from the desktop's icon theme, recoloured to a given
 * tint. icon looks the name up in the table, loads the theme icon and wraps it in a
 * TintedIconEngine, which renders and recolours it when it is painted. Finished renderings go into
 * the application-wide QPixmapCache, so separate QIcon objects with the same name, size, state and
 * tint share them. The palette overloads only work out the colour first.
 */
#include "ui/kit/Symbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>

#include <map>

namespace shrinkwell {

namespace {

// Symbol names as the screens use them, each with the Adwaita icon that shows the same idea.
const std::map<QString, QString>& table() {
    // Built on first use and then shared. The keys are unique, but several symbols may lead to the
    // same theme icon, as calendar and calendar.circle do.
    static const std::map<QString, QString> names = {
        {"archivebox", "package-x-generic-symbolic"},
        {"cube", "applications-graphics-symbolic"},
        {"rectangle.portrait.rotate", "object-rotate-right-symbolic"},
        {"aspectratio", "zoom-fit-best-symbolic"},
        {"star", "starred-symbolic"},
        {"square.stack.3d.down.right", "view-paged-symbolic"},
        {"doc.badge.gearshape", "document-properties-symbolic"},
        {"touchid", "auth-fingerprint-symbolic"},
        {"number", "view-list-ordered-symbolic"},
        {"textformat", "font-x-generic-symbolic"},
        {"camera", "camera-photo-symbolic"},
        {"calendar.day.timeline.left", "x-office-calendar-symbolic"},
        {"calendar", "x-office-calendar-symbolic"},
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"arrow.up.forward.app", "document-open-symbolic"},
        {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
        {"arrow.up.left.and.arrow.down.right", "view-fullscreen-symbolic"},
        {"arrow.uturn.backward.circle", "edit-undo-symbolic"},
        {"backward.frame.fill", "media-skip-backward-symbolic"},
        {"calendar.badge.clock", "x-office-calendar-symbolic"},
        {"calendar.circle", "x-office-calendar-symbolic"},
        {"camera.aperture", "camera-photo-symbolic"},
        {"camera.viewfinder", "camera-photo-symbolic"},
        {"chart.bar.xaxis", "view-continuous-symbolic"},
        {"chart.pie", "drive-harddisk-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"checkmark.circle", "emblem-ok-symbolic"},
        {"checkmark.circle.fill", "emblem-default-symbolic"},
        {"checkmark.shield", "security-high-symbolic"},
        {"chevron.left", "go-previous-symbolic"},
        {"chevron.right", "go-next-symbolic"},
        {"circle", "radio-symbolic"},
        {"clock", "document-open-recent-symbolic"},
        {"doc.fill", "x-office-document-symbolic"},
        {"doc.text", "text-x-generic-symbolic"},
        {"equal.circle", "object-select-symbolic"},
        {"exclamationmark.circle", "emblem-important-symbolic"},
        {"exclamationmark.circle.fill", "emblem-important-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"f.cursive.circle", "format-text-italic-symbolic"},
        {"film", "video-x-generic-symbolic"},
        {"film.stack", "video-x-generic-symbolic"},
        {"folder", "folder-symbolic"},
        {"folder.fill", "folder-symbolic"},
        {"forward.frame.fill", "media-skip-forward-symbolic"},
        {"gauge.with.dots.needle.0percent", "power-profile-power-saver-symbolic"},
        {"gauge.with.dots.needle.100percent", "power-profile-performance-symbolic"},
        {"gauge.with.dots.needle.33percent", "power-profile-balanced-symbolic"},
        {"gauge.with.dots.needle.50percent", "power-profile-balanced-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"hand.raised", "action-unavailable-symbolic"},
        {"heart", "emblem-favorite-symbolic"},
        {"info.circle", "help-about-symbolic"},
        {"line.3.horizontal.decrease.circle", "view-sort-descending-symbolic"},
        {"line.3.horizontal.decrease.circle.fill", "view-sort-descending-symbolic"},
        {"list.bullet", "view-list-symbolic"},
        {"lock", "changes-prevent-symbolic"},
        {"list.bullet.rectangle", "view-list-bullet-symbolic"},
        {"livephoto", "radio-checked-symbolic"}, // a ring round a dot, as the Live mark reads
        {"minus", "list-remove-symbolic"},
        {"minus.circle", "list-remove-symbolic"},
        {"minus.magnifyingglass", "zoom-out-symbolic"},
        {"pano", "object-flip-horizontal-symbolic"},
        {"pause.fill", "media-playback-pause-symbolic"},
        {"photo", "image-x-generic-symbolic"},
        {"photo.badge.arrow.down", "folder-download-symbolic"},
        {"photo.on.rectangle", "emblem-photos-symbolic"},
        {"photo.on.rectangle.angled", "emblem-photos-symbolic"},
        {"photo.stack", "emblem-photos-symbolic"},
        {"play.fill", "media-playback-start-symbolic"},
        {"plus", "list-add-symbolic"},
        {"plus.circle", "list-add-symbolic"},
        {"plus.magnifyingglass", "zoom-in-symbolic"},
        {"r.square", "image-x-generic-symbolic"},
        {"r.square.on.square", "image-x-generic-symbolic"},
        {"rectangle.split.2x1", "view-dual-symbolic"},
        {"rectangle.stack", "view-paged-symbolic"},
        {"repeat", "media-playlist-repeat-symbolic"},
        {"sidebar.left", "sidebar-show-symbolic"},
        {"sidebar.right", "sidebar-show-right-symbolic"},
        {"slider.horizontal.3", "preferences-other-symbolic"},
        {"slowmo", "alarm-symbolic"},
        {"speaker.slash.fill", "audio-volume-muted-symbolic"},
        {"speaker.wave.2.fill", "audio-volume-high-symbolic"},
        {"square.and.arrow.down", "document-save-symbolic"},
        {"square.grid.2x2", "view-grid-symbolic"},
        {"stop.circle", "media-playback-stop-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"sun.max", "display-brightness-symbolic"},
        {"thermometer.medium", "weather-clear-symbolic"},
        {"fanblades", "weather-windy-symbolic"},
        {"timelapse", "document-open-recent-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"tray", "focus-legacy-systray-symbolic"},
        {"video", "camera-video-symbolic"},
        {"wrench.and.screwdriver", "applications-engineering-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"xmark.circle", "window-close-symbolic"},
        {"xmark.circle.fill", "window-close-symbolic"},
        {"xmark.octagon", "dialog-error-symbolic"},
        {"xmark.octagon.fill", "dialog-error-symbolic"},
    };
    return names;
}

// Draws the wrapped icon, then paints `tint` over its opaque pixels: the shape stays, the grey goes.
class TintedIconEngine : public QIconEngine {
public:
    // The tint is fixed for the life of the engine, so a new colour needs a new icon.
    TintedIconEngine(QIcon base, QColor tint) : base_(std::move(base)), tint_(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The pixmap is requested in device pixels and drawn into the logical rectangle, which
        // keeps it sharp on dense screens: a 16 by 16 rectangle at a ratio of 2 asks for 32 by 32.
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state));
    }

    // Returns a tinted rendering from the cache or makes one. The cache key has to name everything
    // that changes the result, here the icon, size, mode, state and tint including its alpha; a
    // new input left out of it would bring back a wrong picture.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Rows repaint the same few symbols constantly: keep each tinted rendering.
        const QString key = QString("shrinkwell-tint-%1-%2x%3-%4-%5-%6")
                                .arg(base_.name())
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode))
                                .arg(int(state))
                                .arg(tint_.rgba());
        QPixmap pixmap;
        // The cache may drop entries at any time, so a miss is normal and just leads to a new
        // rendering.
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        // The base is asked for its Normal look whatever the mode, so that its own disabled effect
        // does not add to the dimming below.
        pixmap = base_.pixmap(size, QIcon::Normal, state);
        // A null pixmap cannot be painted on, and it is returned without being cached, so a later
        // call tries again.
        if (pixmap.isNull())
            return pixmap;
        QColor tint = tint_;
        // A disabled icon keeps 40 percent of the tint's alpha: an opaque tint becomes 0.4 and one
        // at 0.5 becomes 0.2.
        if (mode == QIcon::Disabled)
            tint.setAlphaF(tint.alphaF() * 0.4f);
        QPainter painter(&pixmap);
        // SourceIn replaces the colour but multiplies it by the alpha already in the pixmap, so
        // transparent parts stay clear and soft edges stay soft. The default mode would fill the
        // whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
        // Painting has to finish before the pixmap is shared with the cache.
        painter.end();
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // Tinting does not change the shape, so questions about size go straight to the wrapped icon.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return base_.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base_.availableSizes(mode, state);
    }

    bool isNull() override { return base_.isNull(); }
    // Names the kind of engine and is the same for every instance; it plays no part in the pixmap
    // cache.
    QString key() const override { return "shrinkwell-tinted"; }
    // QIcon calls this when it needs a separate copy of the engine, and the caller owns the
    // result.
    QIconEngine* clone() const override { return new TintedIconEngine(base_, tint_); }

private:
    QIcon base_;
    QColor tint_;
};

} // namespace

// The match is exact and case-sensitive. An unknown symbol gives an empty string, which icon takes
// as having nothing to show.
QString Symbols::themeName(const QString& symbol) {
    auto it = table().find(symbol);
    // Both calls return the same static map, which is what makes comparing their iterators valid.
    return it == table().end() ? QString() : it->second;
}

// The order is that of the map, sorted by symbol name, not the order in which the table is
// written.
QStringList Symbols::all() {
    QStringList symbols;
    for (const auto& [symbol, name] : table())
        symbols << symbol;
    return symbols;
}

// Gives an empty icon for a symbol that is not in the table, so callers need not check the name
// beforehand.
QIcon Symbols::icon(const QString& symbol, const QColor& tint) {
    QString name = themeName(symbol);
    if (name.isEmpty())
        return {};
    QIcon base = QIcon::fromTheme(name);
    // Tinting suits only single-colour drawings, so a name without the symbolic suffix would come
    // back in its own colours. An icon the theme cannot supply is returned null, not wrapped.
    if (base.isNull() || !name.endsWith("-symbolic"))
        return base;
    // The QIcon takes ownership of the engine.
    return QIcon(new TintedIconEngine(base, tint));
}

// The colour is read from the palette now and not followed later, so a view that keeps the icon
// has to ask again after a palette change.
QIcon Symbols::icon(const QString& symbol, const QPalette& palette, LabelTier tier) {
    return icon(symbol, labelColor(palette, tier));
}

QIcon Symbols::icon(const QString& symbol, const QPalette& palette, SystemColor color) {
    return icon(symbol, Brand::color(color, palette));
}

} // namespace shrinkwell
