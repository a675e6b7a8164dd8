/*
 * The effects tool: twelve tabs, each with a field, a slider and a Restore button, under the
 * preview dialog's two picture boxes. FormActivate reads the task's stored region and effect
 * values. Once the file is open, ShowOpened shows the frame, restores the region, sets each stored
 * value through its slider and starts the preview. The sliders hold the values: SliderValues reads
 * only them, a slider change copies its value into the field and refreshes, and a field edit
 * reaches the effects only through its slider. Refresh applies the effects to a copy of the
 * current frame inside the selected region; OK returns that region, the view, the scales and the
 * slider values.
 */
#include "edit/ui/effects_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "core/task_record.h"
#include "edit/frame_effects.h"
#include "edit/ui/picture_box.h"
#include "platform/text.h"

namespace tessary {
namespace {

// The control names of each tab, in tab order.
struct TabNames {
    const char* field;
    const char* slider;
    const char* restore;
};
// The names are indexed like EffectTabs(); the constructor uses the same index for both, so this
// table has to stay in step with EffectTabs.
constexpr TabNames kTabNames[12] = {
    {"brightnessField", "brightnessSlider", "brightnessRestoreButton"},    {"contrastField", "contrastSlider", "contrastRestoreButton"},
    {"saturationField", "saturationSlider", "saturationRestoreButton"},    {"mosaicField", "mosaicSlider", "mosaicRestoreButton"},
    {"blurField", "blurSlider", "blurRestoreButton"},    {"sharpenField", "sharpenSlider", "sharpenRestoreButton"},
    {"embossField", "embossSlider", "embossRestoreButton"},    {"noiseField", "noiseSlider", "noiseRestoreButton"},
    {"oldFilmField", "oldFilmSlider", "oldFilmRestoreButton"},   {"redField", "redSlider", "redRestoreButton"},
    {"greenField", "greenSlider", "greenRestoreButton"}, {"blueField", "blueSlider", "blueRestoreButton"},
};

}  // namespace

EffectsDialog::EffectsDialog(FrameEffects& effects, QWidget* parent)
    : TPreviewDialog("effectsDialog", "Effect", QSize(615, 375), 10, parent), effects_(effects) {
    restoreRegionButton = PreviewDialogButton(this, "restoreRegionButton", QStringLiteral("Restore"), QRect(15, 224, 80, 25));
    AddPreviewCheck(QRect(320, 226, 120, 22));

    effectTabs = new QTabWidget(this);
    effectTabs->setObjectName(QStringLiteral("effectTabs"));
    effectTabs->setGeometry(15, 254, 585, 80);
    effectTabs->setUsesScrollButtons(true);
    effectTabs->setDocumentMode(false);
    // Twelve tabs side by side in the dialog's width.
    effectTabs->setStyleSheet(QStringLiteral("QTabBar { font-size: 11px; } QTabBar::tab { padding: 4px 4px; }"));
    const std::vector<EffectTab>& tabs = EffectTabs();
    // The tabs are built from the first twelve entries of EffectTabs(). Index i ties the name
    // table, the control arrays and the tab together, and each handler lambda captures it.
    for (int i = 0; i < 12; ++i) {
        const EffectTab& tab = tabs[static_cast<std::size_t>(i)];
        auto* page = new QWidget(effectTabs);
        // The full-width colon belongs to the caption.
        labels[i] = new QLabel(QString::fromUtf8(tab.caption) + QChar(0xFF1A), page);
        labels[i]->setGeometry(8, 12, 96, 24);
        fields[i] = new QSpinBox(page);
        fields[i]->setObjectName(QString::fromLatin1(kTabNames[i].field));
        // The field's range does not follow the slider's; FieldChange reconciles the two.
        fields[i]->setRange(-255, 255);
        fields[i]->setValue(0);
        fields[i]->setGeometry(106, 12, 64, 24);
        sliders[i] = new QSlider(Qt::Horizontal, page);
        sliders[i]->setObjectName(QString::fromLatin1(kTabNames[i].slider));
        sliders[i]->setRange(tab.min, tab.max);
        sliders[i]->setValue(0);
        // With tracking, valueChanged fires during a drag, so the preview follows the slider.
        sliders[i]->setTracking(true);
        sliders[i]->setTickPosition(QSlider::TicksBelow);
        // The tick step is a tenth of the span and at least 1: a range of -100 to 100 gives 20,
        // and any span under 20 gives 1.
        sliders[i]->setTickInterval(std::max(1, (tab.max - tab.min) / 10));
        sliders[i]->setGeometry(180, 10, 290, 28);
        restoreButtons[i] =
            PreviewDialogButton(page, kTabNames[i].restore, QStringLiteral("Restore"), QRect(484, 11, 80, 26));
        effectTabs->addTab(page, QString::fromUtf8(tab.caption));
        connect(sliders[i], &QSlider::valueChanged, this, [this, i] { SliderChange(i); });
        connect(fields[i], &QSpinBox::valueChanged, this, [this, i] { FieldChange(i); });
        connect(restoreButtons[i], &QPushButton::clicked, this, [this, i] { RestoreClick(i); });
    }
    effectTabs->setCurrentIndex(0);

    AddBottomButtons(341);
    connect(restoreRegionButton, &QPushButton::clicked, this, &EffectsDialog::OnRestoreRegionClicked);
    connect(defaultButton, &QPushButton::clicked, this, &EffectsDialog::OnDefaultClicked);
    connect(Button_OK, &QPushButton::clicked, this, &EffectsDialog::Button_OKClick);
}

// A linear search over EffectTabs by member pointer, returning nullptr if no tab matches.
// ShowOpened and OnDefaultClicked use the result directly, so each setting listed by EffectRanges
// is expected to have a tab.
QSlider* EffectsDialog::SliderOf(std::int32_t EffectSettings::*setting) const {
    const std::vector<EffectTab>& tabs = EffectTabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].setting == setting) return sliders[i];
    }
    return nullptr;
}

EffectSettings EffectsDialog::SliderValues() const {
    EffectSettings values;
    const std::vector<EffectTab>& tabs = EffectTabs();
    // Only the sliders are read; the fields are not.
    for (std::size_t i = 0; i < tabs.size(); ++i) values.*tabs[i].setting = sliders[i]->value();
    return values;
}

std::optional<EffectEdit> EffectsDialog::Execute(const TTree& task, const std::string& previewPath) {
    // The result is cleared first, so a reused dialog returns nothing unless OK runs during this
    // showing.
    result_.reset();
    FormActivate(task, previewPath);
    exec();
    return result_;
}

void EffectsDialog::FormActivate(const TTree& task, const std::string& previewPath) {
    // activated_ stays false until ShowOpened has finished.
    activated_ = false;
    storedRegion_.reset();
    if (HasStoredEffectRegion(task)) storedRegion_ = StoredEffectView(task);
    // Each range copies its task field into the matching settings member, through the two member
    // pointers.
    for (const EffectRange& range : EffectRanges()) storedValues_.*range.setting = task.*range.field;
    OpenPreview(previewPath);
}

void EffectsDialog::ShowOpened() {
    sourceBox->SetPicture(current_);
    Image->SetPicture(current_);
    // When a film texture exists, it is rewound, so each showing starts from its beginning.
    if (FilmTexture* film = effects_.film()) film->SeekToStart();

    const BoxMapping& mapping = sourceBox->mapping();
    // Without a stored region, the whole box is selected.
    sourceBox->SetSelection(storedRegion_ ? ToBoxRect(*storedRegion_) : mapping.WholeBox());

    // In the order of the task's fields; every change runs its handler.
    for (const EffectRange& range : EffectRanges()) SliderOf(range.setting)->setValue(storedValues_.*range.setting);

    StartPreview();
    activated_ = true;
}

void EffectsDialog::Refresh() {
    refreshBusy_ = true;
    // Bounded: one round of the events already pending, nothing waited for;
    // refreshBusy_ keeps them from starting another refresh inside this one.
    QApplication::processEvents();
    // The effects go onto a copy, so current_ stays untouched for the next refresh.
    shown_ = current_;
    const PixelRect region = sourceBox->mapping().ToSource(sourceBox->Selection());
    lastRegion_ = region;
    ApplyFrameEffects(shown_, region.left, region.top, region.right, region.bottom, SliderValues(), effects_);
    // The whole-picture flag follows every refresh, so that OK right after
    // opening stores the region actually shown.
    wholeFrame_ = region.left <= 0 && region.top <= 0 && region.right >= current_.width() &&
                  region.bottom >= current_.height();
    Image->SetPicture(shown_);
    refreshBusy_ = false;
}

void EffectsDialog::SliderChange(int tab) {
    // BusyFlag makes FieldChange ignore this write, so the slider and the field do not set each
    // other in a loop.
    BusyFlag = true;
    fields[static_cast<std::size_t>(tab)]->setValue(sliders[static_cast<std::size_t>(tab)]->value());
    BusyFlag = false;
    // The Old Film slider also rebuilds the scratch lines, from its value and a line width taken
    // from the selection's box width.
    if (EffectTabs()[static_cast<std::size_t>(tab)].setting == &EffectSettings::OldFilm) {
        effects_.ScratchLines().Rebuild(sliders[static_cast<std::size_t>(tab)]->value(),
                                        ScratchLineWidth(sourceBox->Selection().width()), effects_.random());
    }
    // Nothing is refreshed before a frame is present.
    if (!current_.empty()) Refresh();
}

void EffectsDialog::FieldChange(int tab) {
    if (BusyFlag) return;
    QSlider* slider = sliders[static_cast<std::size_t>(tab)];
    QSpinBox* field = fields[static_cast<std::size_t>(tab)];
    // Setting the slider runs SliderChange, and with it the refresh, only when the slider's value
    // changes. For example, typing 200 on a slider that ends at 100 sets the slider to 100, and
    // the field is then written back to 100.
    slider->setValue(field->value());
    // A number beyond the slider's range shows what the slider took.
    if (field->value() != slider->value()) {
        BusyFlag = true;
        field->setValue(slider->value());
        BusyFlag = false;
    }
}

void EffectsDialog::OnRestoreRegionClicked() {
    // The whole box is selected without clamping, then refreshed if a frame is present.
    sourceBox->SetSelection(sourceBox->mapping().WholeBox());
    if (!current_.empty()) Refresh();
}

void EffectsDialog::RestoreClick(int tab) {
    // Setting the slider to 0 runs SliderChange, which updates the field and refreshes; if the
    // slider is already 0, nothing runs.
    sliders[static_cast<std::size_t>(tab)]->setValue(0);
}

void EffectsDialog::OnDefaultClicked() {
    // Every effect back to 0, each through its own slider.
    for (const EffectRange& range : EffectRanges()) SliderOf(range.setting)->setValue(0);
}

void EffectsDialog::Button_OKClick() {
    // The timer is stopped first, so no preview tick runs while the edit is gathered.
    previewTimer->stop();
    EffectEdit edit;
    const BoxMapping& mapping = sourceBox->mapping();
    edit.scaleX = mapping.scaleX;
    edit.scaleY = mapping.scaleY;
    // region and wholeFrame come from the last refresh, not from the selection as it is now.
    edit.region = lastRegion_;
    edit.view = RoundRect(sourceBox->Selection());
    edit.wholeFrame = wholeFrame_;
    edit.values = SliderValues();
    result_ = edit;
    accept();
}

}  // namespace tessary
