/*
 * Chooses between a light and a dark palette for the whole application and sets it. start()
 * settles the first choice: a forced scheme wins, a platform theme with its own palette ends the
 * matter, and otherwise the portal's answer and the GTK theme name go through preferred() to
 * apply(). Later portal signals take the same route through portalSettingChanged(). applied_
 * records the scheme set last and, while empty, tells the slot that the palette is not ours to
 * change. A QApplication must exist before start(), because apply() works on its style and
 * palette.
 */
#include "shell/DesktopAppearance.h"
#include "shell/PlainDialogButtonsStyle.h"

#include "ui/kit/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace shrinkwell {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceGroup = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";

// The portal wraps the value in one or two variants, depending on its version.
std::optional<unsigned> schemeValue(QVariant value) {
    // Each round peels one layer: a 1 wrapped twice takes two rounds, a bare number none. The
    // exact type test stops at the first value that is not itself a QDBusVariant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(scheme) : std::nullopt;
}

std::optional<unsigned> readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusInterface settings(portalService, portalPath, portalInterface, bus);
    // A desktop without a portal must not hold up the first window for long.
    settings.setTimeout(500);
    const QDBusMessage reply = settings.call("Read", appearanceGroup, colorSchemeKey);
    // An error or a timeout arrives as a reply of another type. Returning nothing, rather than 0
    // or 2, leaves the decision to the GTK theme name.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return schemeValue(reply.arguments().first());
}

QString readGtkTheme() {
    // GTK_THEME names "Theme:variant" or the theme; the settings file is what GTK 3 itself reads.
    const QString fromEnvironment = qEnvironmentVariable("GTK_THEME");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    // The "prefer-dark" returned below is no theme's name: it ends in "-dark", which is what
    // preferred() looks for.
    QSettings gtk(config + "/gtk-3.0/settings.ini", QSettings::IniFormat);
    // GTK's own switch to a theme's dark variant counts as a dark theme.
    if (gtk.value("Settings/gtk-application-prefer-dark-theme").toString() == "1") return "prefer-dark";
    return gtk.value("Settings/gtk-theme-name").toString();
}

QString readPlatformTheme() {
    const QString named = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    if (!named.isEmpty()) return named;
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains("KDE", Qt::CaseInsensitive) ? "kde" : QString();
}

} // namespace

DesktopAppearance::Reader DesktopAppearance::desktopReader() { return {readPortal, readGtkTheme, readPlatformTheme}; }

std::optional<DesktopAppearance::Scheme> DesktopAppearance::forcedScheme(const std::vector<std::string>& launchOptions) {
    // Keys sit at even positions, values after them, so a value that reads "-appearance" is not
    // taken for a key. For {"-openSection", "queue", "-appearance", "dark"}, i = 0 is skipped and
    // i = 2 gives dark. An unknown value does not end the search.
    for (std::size_t i = 0; i + 1 < launchOptions.size(); i += 2) {
        if (launchOptions[i] != "-appearance") continue;
        if (launchOptions[i + 1] == "dark") return Scheme::dark;
        if (launchOptions[i + 1] == "light") return Scheme::light;
    }
    return std::nullopt;
}

DesktopAppearance::Scheme DesktopAppearance::preferred(std::optional<unsigned> portalColorScheme, const QString& gtkThemeName) {
    // Nothing, 0 and unknown numbers match neither test and fall through to the theme name: 0 with
    // "Adwaita-dark" gives dark, while 2 with the same name gives light.
    if (portalColorScheme == 1u) return Scheme::dark;
    if (portalColorScheme == 2u) return Scheme::light;
    // "Adwaita-dark" is a dark theme; "Adwaita:dark" is a theme's dark variant, as GTK_THEME names it.
    for (const char* dark : {"-dark", ":dark"})
        if (gtkThemeName.endsWith(QLatin1String(dark), Qt::CaseInsensitive)) return Scheme::dark;
    return Scheme::light;
}

bool DesktopAppearance::themeProvidesPalette(const QString& platformThemeName) {
    for (const char* theme : {"kde", "qt6ct", "qt5ct", "lxqt"})
        if (platformThemeName.compare(theme, Qt::CaseInsensitive) == 0) return true;
    return false;
}

DesktopAppearance::DesktopAppearance(Reader reader, std::optional<Scheme> forced, QObject* parent)
    : QObject(parent), reader_(std::move(reader)), forced_(forced) {}

void DesktopAppearance::start() {
    if (forced_) return apply(*forced_);
    // Returning here leaves applied_ empty and the portal signal unconnected.
    if (reader_.platformThemeName && themeProvidesPalette(reader_.platformThemeName())) return;
    const auto portal = reader_.portalColorScheme ? reader_.portalColorScheme() : std::nullopt;
    apply(preferred(portal, reader_.gtkThemeName ? reader_.gtkThemeName() : QString()));
    // SLOT() names the slot as text, so renaming it or changing its parameters still compiles and
    // the connection then fails at run time.
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalInterface, "SettingChanged", this,
                                          SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

void DesktopAppearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (forced_ || !applied_ || group != appearanceGroup || key != colorSchemeKey) return;
    const auto scheme = schemeValue(value.variant());
    // The GTK name is read afresh, since it decides when the portal's new value is 0 or
    // unreadable.
    apply(preferred(scheme, reader_.gtkThemeName ? reader_.gtkThemeName() : QString()));
}

void DesktopAppearance::apply(Scheme scheme) {
    if (applied_ == scheme) return;
    // Only Fusion paints every control from the palette, dark ones included.
    if (!qobject_cast<PlainDialogButtonsStyle*>(QApplication::style()))
        QApplication::setStyle(new PlainDialogButtonsStyle);
    // The style must be in place first, because the light palette is taken from whichever style is
    // current.
    QApplication::setPalette(scheme == Scheme::dark ? Appearance::darkPalette() : QApplication::style()->standardPalette());
    applied_ = scheme;
}

} // namespace shrinkwell
