#pragma once
// Light or dark with the desktop. Qt 6.4 follows neither a GNOME nor a bare desktop's preference, so
// this reads the freedesktop settings portal's colour scheme (and follows its changes), falls back to
// a GTK theme named "…-dark" or its ":dark" variant, and sets a dark or light palette on the Fusion
// style. A platform theme that brings its own palette (KDE, qt6ct) is left alone; "-appearance
// dark|light" forces either.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDBusVariant;

namespace shrinkwell {

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    enum class Scheme { light, dark };
    // What the desktop says; replaced in tests.
    struct Reader {
        // The portal's "color-scheme": 0 no preference, 1 dark, 2 light; none when no portal answers.
        std::function<std::optional<unsigned>()> portalColorScheme;
        // The GTK theme's name ("Adwaita-dark"), with a variant if one is named ("Adwaita:dark"); empty when unknown.
        std::function<QString()> gtkThemeName;
        // The Qt platform theme in use ("kde", "qt6ct"); empty for none.
        std::function<QString()> platformThemeName;
    };
    static Reader desktopReader();

    // The choice a launch argument forces ("-appearance dark" or "light"), if any.
    static std::optional<Scheme> forcedScheme(const std::vector<std::string>& launchOptions);
    // What the desktop prefers: the portal first, then the GTK theme's name; light when neither says.
    static Scheme preferred(std::optional<unsigned> portalColorScheme, const QString& gtkThemeName);
    static bool themeProvidesPalette(const QString& platformThemeName);

    DesktopAppearance(Reader reader, std::optional<Scheme> forced, QObject* parent = nullptr);

    // Sets the palette now and, unless forced or left to the platform theme, follows the portal.
    void start();
    // The scheme applied last; none while the palette is left alone.
    std::optional<Scheme> applied() const { return applied_; }

public Q_SLOTS:
    // The portal's SettingChanged signal.
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(Scheme scheme);

    Reader reader_;
    std::optional<Scheme> forced_;
    std::optional<Scheme> applied_;
};

} // namespace shrinkwell
