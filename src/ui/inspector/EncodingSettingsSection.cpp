/*
 * Builds the encoding settings as a collapsible section whose controls write each choice straight
 * into the application's settings. The helpers above the constructor make single controls: each
 * starts at the stored value and calls a setter when the user changes it. Rows that depend on a
 * setting, such as the custom size or the x265 preset, are decided while the content function
 * runs, so they follow a change only when the content is built again. The section's summary and
 * the compatibility notes are worked out in the constructor, outside that function.
 */
#include "ui/inspector/EncodingSettingsSection.h"

#include "appmodel/inspector/EncodingSettingsTexts.h"
#include "appmodel/inspector/InspectorTools.h"
#include "appmodel/inspector/VideoEncoderPlan.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/kit/QtText.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace shrinkwell {

namespace {

// A picker may shrink below its longest choice so the column never scrolls sideways.
void shrinkable(QComboBox* box) {
    // This policy makes the longest entry the preferred width. The explicit minimum replaces the
    // one Qt would derive from the entries, so a layout may squeeze the box down to 72 pixels.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumWidth(72);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Makes a picker from pairs of enum value and title, and calls `choose` with the value the user
// picks. `dividerAfter` is the index of the choice that gets a separator below it; -1 means none.
// If `current` matches no choice, the first entry stays selected, because Qt selects the first
// item added to an empty box.
template <typename E>
QComboBox* picker(const std::vector<std::pair<E, QString>>& choices, E current, std::function<void(E)> choose,
                  int dividerAfter = -1) {
    auto* box = new QComboBox;
    shrinkable(box);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        box->addItem(choices[i].second, int(choices[i].first));
        // Uses the box's own count and not i, because a separator takes up a row. With
        // dividerAfter 0 the separator is row 1, so choice 1 sits in row 2.
        if (choices[i].first == current) box->setCurrentIndex(box->count() - 1);
        if (int(i) == dividerAfter) box->insertSeparator(box->count());
    }
    // The activated signal comes only from the user, so selecting the stored value above does not
    // write it back. For the same reason as above, the value is read from the entry's data and not
    // derived from the row number.
    QObject::connect(box, &QComboBox::activated, box, [box, choose](int index) {
        QVariant data = box->itemData(index);
        // A separator carries no data and is ignored.
        if (data.isValid()) choose(E(data.toInt()));
    });
    return box;
}

// Puts a unit label after a number field. The field comes without a parent; the layout makes it a
// child of the returned holder, which then owns it.
QWidget* numberField(QWidget* field, const QString& unit) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    field->setFixedWidth(64);
    row->addWidget(field);
    row->addWidget(new InkLabel(unit, LabelTier::secondary, Typography::font(TextStyle::body)));
    return holder;
}

QWidget* shortSideField(AppSettings& settings) {
    // The limits come from the settings' own rule for this key. If there is none, even numbers
    // from 2 upwards are used.
    auto range = AppSettings::range("customShortSide").value_or(NumberRange::evenAtLeast(2));
    auto* field = new QSpinBox;
    field->setAccessibleName(QObject::tr("Short side"));
    // A spin box holds an int, so an upper limit that is infinite or at least INT_MAX cannot be
    // cast; 100000 takes its place.
    field->setRange(int(range.low), range.high < INT_MAX ? int(range.high) : 100000);
    // The arrows move by two when the rule asks for even numbers, so 720 goes to 722.
    field->setSingleStep(range.even ? 2 : 1);
    field->setAlignment(Qt::AlignRight);
    field->setGroupSeparatorShown(true);
    // The value is reported when the entry is finished, not at each digit. Otherwise typing 720
    // would store 7 and 72 on the way.
    field->setKeyboardTracking(false);
    // Set before the connection is made, so showing the stored value does not write it back, even
    // if the range limits what is shown.
    field->setValue(settings.customShortSide());
    // The handler holds the settings by reference, so they must outlive the field.
    QObject::connect(field, &QSpinBox::valueChanged, field, [&settings](int value) { settings.setCustomShortSide(value); });
    return numberField(field, QObject::tr("px"));
}

QWidget* maximumRateField(AppSettings& settings) {
    auto range = AppSettings::range("customFrameRate").value_or(NumberRange::above(0));
    auto* field = new QDoubleSpinBox;
    field->setAccessibleName(QObject::tr("Maximum"));
    // Three decimals are needed for rates such as 23.976; Qt's default of two would round it to
    // 23.98.
    field->setDecimals(3);
    // The range of a spin box includes its ends, so a lower limit that is itself not allowed is
    // raised by 0.001, the smallest step three decimals can show: above 0 starts at 0.001. An
    // infinite upper limit becomes 1000.
    field->setRange(range.excludesLow ? range.low + 0.001 : range.low, std::isfinite(range.high) ? range.high : 1000);
    field->setAlignment(Qt::AlignRight);
    field->setKeyboardTracking(false);
    field->setValue(settings.customFrameRate());
    QObject::connect(field, &QDoubleSpinBox::valueChanged, field,
                     [&settings](double value) { settings.setCustomFrameRate(value); });
    return numberField(field, QObject::tr("fps"));
}

QWidget* subsectionTitle(const QString& title) {
    auto* label = new InkLabel(title, LabelTier::secondary, Typography::font(TextStyle::body, QFont::Medium));
    label->setContentsMargins(0, 4, 0, 0);
    return label;
}

// Appends the codec, speed, scaling, pixel format and audio rows to a column that may already hold
// others. The optional rows depend on the settings as they are at this call, and the handlers keep
// a reference to them.
void advancedControls(AppSettings& s, QVBoxLayout* column) {
    column->addWidget(new InspectorRow(QObject::tr("Codec"), QObject::tr("HEVC (H.265), hvc1")));
    auto* speed = picker<SpeedMode>({{SpeedMode::maximum, QObject::tr("Thorough \u00B7 x265 medium")},
                                     {SpeedMode::balanced, QObject::tr("Software \u00B7 x265 veryfast")},
                                     {SpeedMode::fast, QObject::tr("Standard \u00B7 ") + qs(VideoEncoderPlan::hardwareTitle())},
                                     {SpeedMode::custom, QObject::tr("Custom")}},
                                    s.speedMode(), [&s](SpeedMode m) { s.setSpeedMode(m); });
    // The choices are long: the picker takes the line under its title at full width, so a narrow
    // column never cuts the chosen one, and its help names it in full.
    speed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    speed->setToolTip(speed->currentText() + QStringLiteral(": ") + qs(EncodingSettingsTexts::speedHelp(s.speedMode())));
    speed->setAccessibleName(QObject::tr("Encoder speed"));
    column->addWidget(new InkLabel(QObject::tr("Encoder speed"), LabelTier::secondary, Typography::font(TextStyle::body)));
    column->addWidget(speed);
    // The other speeds show no further rows. Custom adds the encoder, and the preset follows only
    // for libx265, so custom with the hardware encoder adds one row instead of two.
    if (s.speedMode() == SpeedMode::custom) {
        column->addWidget(new InspectorRow(
            QObject::tr("Encoder"),
            picker<Encoder>({{Encoder::libx265, "libx265"}, {Encoder::hardware, qs(VideoEncoderPlan::hardwareTitle())}},
                            s.encoder(), [&s](Encoder e) { s.setEncoder(e); })));
        if (s.encoder() == Encoder::libx265) {
            auto* preset = new QComboBox;
            shrinkable(preset);
            for (const char* name : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower",
                                     "veryslow"})
                preset->addItem(name);
            // Selects the entry with exactly this text. A stored preset that is not in the list
            // leaves the first entry showing, and the setting keeps its value, since textActivated
            // below reports only the user's choices.
            preset->setCurrentText(qs(s.preset()));
            QObject::connect(preset, &QComboBox::textActivated, preset,
                             [&s](const QString& name) { s.setPreset(name.toStdString()); });
            column->addWidget(new InspectorRow(QObject::tr("x265 preset"), preset));
        }
    }
    auto* scaler = picker<ScalingAlgorithm>({{ScalingAlgorithm::lanczos, QObject::tr("Lanczos")},
                                             {ScalingAlgorithm::spline, QObject::tr("Spline")},
                                             {ScalingAlgorithm::bicubic, QObject::tr("Bicubic")},
                                             {ScalingAlgorithm::bilinear, QObject::tr("Bilinear")}},
                                            s.scaler(), [&s](ScalingAlgorithm a) { s.setScaler(a); });
    scaler->setToolTip(qs(EncodingSettingsTexts::scalerHelp(s.scaler())));
    column->addWidget(new InspectorRow(QObject::tr("Scaling"), scaler));
    column->addWidget(new InspectorRow(QObject::tr("Pixel format"), QObject::tr("Automatic"),
                                       QObject::tr("SDR keeps its bit depth in 4:2:0 (8-bit or 10-bit), HDR stays "
                                                   "10-bit with its colour primaries and transfer.")));
    column->addWidget(subsectionTitle(QObject::tr("Audio")));
    auto* audio = picker<AudioMode>(
        {{AudioMode::copy, QObject::tr("Copy when compatible")}, {AudioMode::aac, QObject::tr("Re-encode to AAC")}},
        s.audioMode(), [&s](AudioMode m) { s.setAudioMode(m); });
    audio->setToolTip(QObject::tr("All audio tracks are kept. Uncompressed PCM is always re-encoded to AAC 256 kbps "
                                  "when copying."));
    // Under the "Audio" title the row names what it decides, not "Audio" again.
    column->addWidget(new InspectorRow(QObject::tr("Tracks"), audio));
    // The bitrate is offered only when every track is to be re-encoded. In copy mode the help
    // above names the fixed rate used for PCM.
    if (s.audioMode() == AudioMode::aac)
        column->addWidget(new InspectorRow(
            QObject::tr("AAC bitrate"),
            picker<AACBitrate>({{AACBitrate::k128, "128 kbps"}, {AACBitrate::k160, "160 kbps"},
                                {AACBitrate::k192, "192 kbps"}, {AACBitrate::k256, "256 kbps"}},
                               s.aacBitrate(), [&s](AACBitrate b) { s.setAacBitrate(b); })));
}

} // namespace

EncodingSettingsSection::EncodingSettingsSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items,
                                                 InspectorDensity density, QWidget* parent)
    : QWidget(parent) {
    auto& settings = env.settings();
    std::vector<EncodingProfile> profiles;
    // One profile for each item, in the items' order, so the summary can cover a mixed selection.
    for (const auto& item : items) profiles.push_back(env.model->enqueuer().videoProfile(item));
    // With nothing selected the summary describes the general settings instead of an empty list.
    if (profiles.empty()) profiles.push_back(settings.encodingProfile());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The summary is passed as finished text, while the content is passed as a function. That
    // function holds copies of the environment and the items, because the constructor's references
    // may be gone by the time it runs.
    section_ = new InspectorSection(
        tr("Encoding Settings"), qs(EncodingSettingsTexts::summary(profiles, settings.outputFormat())),
        "inspector.section.videoEncoding", InspectorSection::Start::collapsed, env.viewSettings(), density,
        [env, items](const InspectorDensity&) {
            // The pickers' handlers below keep this reference, so the settings have to outlive the
            // content.
            auto& s = env.settings();
            auto* content = new QWidget;
            auto* rows = new QVBoxLayout(content);
            rows->setContentsMargins(0, 0, 0, 0);
            // The last argument, 0, puts a separator under the first choice and so sets Automatic
            // apart from the choices that name a resolution.
            auto* resolution = picker<OutputResolution>(
                {{OutputResolution::automatic, tr("Automatic")}, {OutputResolution::original, tr("Original")},
                 {OutputResolution::uhd4K, "4K"}, {OutputResolution::p1440, "1440p"},
                 {OutputResolution::p1080, "1080p"}, {OutputResolution::p720, "720p"},
                 {OutputResolution::p480, "480p"}, {OutputResolution::custom, tr("Custom")}},
                s.outputResolution(), [&s](OutputResolution r) { s.setOutputResolution(r); }, 0);
            resolution->setToolTip(tr("Automatic: Low and Medium make copies up to 1080p, High keeps the source "
                                      "resolution. Any other choice applies to every quality level."));
            rows->addWidget(new InspectorRow(tr("Resolution"), resolution));
            std::vector<std::pair<FrameRateLimit, QString>> rates;
            for (auto limit : {FrameRateLimit::original, FrameRateLimit::fps60, FrameRateLimit::fps59_94,
                               FrameRateLimit::fps50, FrameRateLimit::fps30, FrameRateLimit::fps29_97,
                               FrameRateLimit::fps25, FrameRateLimit::fps24, FrameRateLimit::fps23_976,
                               FrameRateLimit::custom}) {
                QString text = qs(title(limit));
                // Only the numeric limits get a unit: 30 becomes "30 fps", while the original and
                // custom entries keep their plain titles.
                if (limit != FrameRateLimit::original && limit != FrameRateLimit::custom) text += " fps";
                rates.emplace_back(limit, text);
            }
            rows->addWidget(new InspectorRow(
                tr("Frame rate"), picker<FrameRateLimit>(rates, s.frameRateLimit(),
                                                         [&s](FrameRateLimit l) { s.setFrameRateLimit(l); })));
            // The field for the short side is present only if custom was the stored resolution
            // when the content was built; the rate field below follows the same rule.
            if (s.outputResolution() == OutputResolution::custom)
                rows->addWidget(new InspectorRow(tr("Short side"), shortSideField(s)));
            if (s.frameRateLimit() == FrameRateLimit::custom)
                rows->addWidget(new InspectorRow(tr("Maximum fps"), maximumRateField(s)));
            // A result can be stated only for a single video, and even then the row is left out
            // when no summary comes back.
            if (items.size() == 1)
                if (auto result = EncodingSettingsTexts::resultSummary(items[0], env.model->enqueuer().videoProfile(items[0])))
                    rows->addWidget(new InspectorRow(tr("Result"), qs(result->to),
                                                     tr("From ") + qs(result->from) +
                                                         tr(". Never upscaled, aspect ratio kept."),
                                                     LabelTier::primary, QFont::DemiBold));
            advancedControls(s, rows);
            // Each item is planned with its own profile, not with the general settings, so the
            // route can take differing items into account.
            auto route = VideoEncoderPlan::summary(items, [&](const MediaItem& i) { return env.model->enqueuer().videoProfile(i); });
            rows->addWidget(new InspectorRow(tr("Planned encoder"), qs(route.title),
                                             route.reason ? std::optional(qs(*route.reason)) : std::nullopt));
            return content;
        });
    column->addWidget(section_);
    // The notes go into the outer column, not the section's content, so they stay in view while
    // the section is collapsed, which is how it starts.
    for (const auto& note : EncodingSettingsTexts::compatibilityNotes(items, InspectorTools::current(*env.model)))
        column->addWidget(new InspectorNote(qs(note), SystemColor::orange, "info.circle", density));
}

} // namespace shrinkwell
