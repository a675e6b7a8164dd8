/*
 * Builds the "Profile settings" dialog in code and sends every box change to the
 * ProfileSettingsHost, which writes it into the task at once. The window pushes a task's values in
 * through ShowParameters, ClearParameters and RefillParameters. Three mirror boxes keep the
 * window's quick boxes in step, outward through MirrorQuickBox and inward through FollowQuickBox.
 * FormActivate takes a ProfileSnapshot when the dialog is shown and again after "Save as", and
 * Cancel and Escape restore it before rejecting. "Default" resets the task to its profile and has
 * the host refill the boxes.
 */
#include "profiles/ui/profile_settings_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <initializer_list>
#include <utility>

#include "platform/ui/message_box.h"
#include "profiles/ui/parameter_boxes.h"

namespace tessary {
namespace {

// One row of a group: its caption, and the box made for it with its name.
struct BoxRow {
    const char* label;
    const char* name;
    // A reference to one of the dialog's member pointers. AddGroup writes the new box through it,
    // and this is how the constructor's box fields get set.
    QComboBox*& box;
};

// A titled column of the dialog, a caption and a box a row.
void AddGroup(const char* title, int left, std::initializer_list<BoxRow> rows, QWidget* owner) {
    // Parented to owner, so the group, and through it its labels and boxes, is deleted with the
    // dialog.
    auto* group = new QGroupBox(QString::fromLatin1(title), owner);
    group->setGeometry(left, 10, 282, 240);
    auto* grid = new QGridLayout(group);
    // Rows go down from 0 in the order given. The caption takes column 0 and the box takes column
    // 1.
    int row = 0;
    for (const BoxRow& entry : rows) {
        auto* box = new QComboBox(group);
        box->setObjectName(QString::fromLatin1(entry.name));
        box->setMinimumWidth(168);
        grid->addWidget(new QLabel(QString::fromLatin1(entry.label), group), row, 0);
        grid->addWidget(box, row, 1);
        // Until this store, the member that the row refers to is still null.
        entry.box = box;
        ++row;
    }
}

// All four buttons share the row at y 262 and the size 92x28; only their left edges differ.
QPushButton* AddButton(const char* caption, const char* name, int left, QWidget* owner) {
    auto* button = new QPushButton(QString::fromLatin1(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 262, 92, 28);
    return button;
}

}  // namespace

ProfileSettingsDialog::ProfileSettingsDialog(ProfileSettingsHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("profileSettingsDialog"));
    setWindowTitle(QStringLiteral("Profile settings"));
    setFixedSize(600, 304);

    // Both groups are built before the items and connections below, because those use the member
    // pointers that AddGroup sets.
    AddGroup("Video", 12,
             {{"Resolution:", "Video_sizeMirror", Video_sizeMirror},
              {"Bit Rate:", "video_qualityMirror", video_qualityMirror},
              {"Encoder:", "Video_Encoder", Video_Encoder},
              {"Frame Rate:", "Video_FrameRate", Video_FrameRate},
              {"Aspect Ratio:", "AspectRatio", AspectRatio}},
             this);
    AddGroup("Audio", 306,
             {{"Channels:", "Channels", Channels},
              {"Bit Rate:", "audio_qualityMirror", audio_qualityMirror},
              {"Encoder:", "Audio_Encoder", Audio_Encoder},
              {"Sample Rate:", "Audio_SampleRate", Audio_SampleRate},
              {"Volume:", "Audio_Volume", Audio_Volume}},
             this);

    // Only these two boxes get fixed items here. The other eight start empty and are filled from a
    // task by ShowParameters and its kin.
    for (const char* item : kAspectRatioItems) AspectRatio->addItem(QString::fromLatin1(item));
    for (const char* item : kAudioVolumeItems) Audio_Volume->addItem(QString::fromLatin1(item));
    // Index 0 is the fixed default that SelectFixedDefaults also uses. These selections happen
    // before the change connections below exist, so they report nothing to the host.
    AspectRatio->setCurrentIndex(0);
    Audio_Volume->setCurrentIndex(0);

    Button_saveas = AddButton("Save as", "Button_saveas", 12, this);
    Button_default = AddButton("Default", "Button_default", 112, this);
    Button_OK = AddButton("OK", "Button_OK", 396, this);
    Button_cancel = AddButton("Cancel", "Button_cancel", 496, this);
    connect(Button_saveas, &QPushButton::clicked, this, &ProfileSettingsDialog::Button_saveasClick);
    connect(Button_default, &QPushButton::clicked, this, &ProfileSettingsDialog::Button_defaultClick);
    // OK only accepts. Every change has already been written into the task, so nothing is saved or
    // restored here.
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_cancel, &QPushButton::clicked, this, &ProfileSettingsDialog::Button_cancelClick);
    // All ten boxes, mirrors and the two fixed boxes included, report a text change to BoxChanged.
    // The lambda captures the box so that one handler can tell them apart.
    for (QComboBox* box : {Video_sizeMirror, video_qualityMirror, Video_Encoder, Video_FrameRate, AspectRatio, Channels,
                           audio_qualityMirror, Audio_Encoder, Audio_SampleRate, Audio_Volume}) {
        connect(box, &QComboBox::currentTextChanged, this, [this, box] { BoxChanged(box); });
    }
}

void ProfileSettingsDialog::BoxChanged(QComboBox* box) {
    // Starts as Audio_Volume because that is the one box no branch below tests, so it falls
    // through with this id.
    ParameterBoxId id = ParameterBoxId::Audio_Volume;
    // The mirrors first bring the window's quick box along.
    if (box == Video_sizeMirror) {
        id = ParameterBoxId::Video_sizeMirror;
        host_.MirrorQuickBox(ParameterBoxId::Video_size, box->currentIndex());
    } else if (box == video_qualityMirror) {
        id = ParameterBoxId::video_qualityMirror;
        host_.MirrorQuickBox(ParameterBoxId::video_quality, box->currentIndex());
    } else if (box == audio_qualityMirror) {
        id = ParameterBoxId::audio_qualityMirror;
        host_.MirrorQuickBox(ParameterBoxId::audio_quality, box->currentIndex());
    } else if (box == Video_FrameRate) {
        id = ParameterBoxId::Video_FrameRate;
    } else if (box == Video_Encoder) {
        id = ParameterBoxId::Video_Encoder;
    } else if (box == AspectRatio) {
        id = ParameterBoxId::AspectRatio;
    } else if (box == Audio_SampleRate) {
        id = ParameterBoxId::Audio_SampleRate;
    } else if (box == Channels) {
        id = ParameterBoxId::Channels;
    } else if (box == Audio_Encoder) {
        id = ParameterBoxId::Audio_Encoder;
    }
    // Reached for every box. A mirror first moves its quick box and then is reported under its own
    // mirror id.
    host_.SettingsBoxChanged(id);
}

// AspectRatio and Audio_Volume are left as they are. Signals stay live, so any of these eight
// boxes whose current text changes goes through BoxChanged to the host.
void ProfileSettingsDialog::ShowParameters(const TaskParameterView& view) {
    FillBox(Video_sizeMirror, view.Video_size);
    FillBox(video_qualityMirror, view.video_quality);
    FillBox(audio_qualityMirror, view.audio_quality);
    FillBox(Video_FrameRate, view.Video_FrameRate);
    FillBox(Video_Encoder, view.Video_Encoder);
    FillBox(Audio_SampleRate, view.Audio_SampleRate);
    FillBox(Channels, view.Channels);
    FillBox(Audio_Encoder, view.Audio_Encoder);
}

// Covers the same eight boxes as ShowParameters; the two fixed boxes keep their items. No signal
// blocker is used here, unlike in RefillParameters.
void ProfileSettingsDialog::ClearParameters() {
    for (QComboBox* box : {Video_sizeMirror, video_qualityMirror, Video_FrameRate, Video_Encoder, audio_qualityMirror,
                           Audio_SampleRate, Channels, Audio_Encoder}) {
        EmptyBox(box);
    }
}

std::vector<ParameterBoxId> ProfileSettingsDialog::RefillParameters(const TaskParameterView& view) {
    // The table order is the order in which changed ids are returned: frame rate, video encoder,
    // sample rate, channels, audio encoder.
    const struct {
        QComboBox* box;
        const ParameterBox* content;
        ParameterBoxId id;
    } own[] = {{Video_FrameRate, &view.Video_FrameRate, ParameterBoxId::Video_FrameRate},
               {Video_Encoder, &view.Video_Encoder, ParameterBoxId::Video_Encoder},
               {Audio_SampleRate, &view.Audio_SampleRate, ParameterBoxId::Audio_SampleRate},
               {Channels, &view.Channels, ParameterBoxId::Channels},
               {Audio_Encoder, &view.Audio_Encoder, ParameterBoxId::Audio_Encoder}};
    // Texts are read before any refill, one per table row, so before[i] pairs with own[i].
    std::vector<QString> before;
    for (const auto& o : own) before.push_back(o.box->currentText());
    for (const auto& o : own) {
        // The blocker stops BoxChanged from running in the middle of the refill; the caller learns
        // of the changes from the returned list instead.
        const QSignalBlocker quiet(o.box);
        FillBox(o.box, *o.content);
    }
    // Mirrors are also refilled with signals blocked but are never compared, so neither the host
    // nor the quick boxes hear of their changes here.
    const std::pair<QComboBox*, const ParameterBox*> mirrors[] = {
        {Video_sizeMirror, &view.Video_size}, {video_qualityMirror, &view.video_quality}, {audio_qualityMirror, &view.audio_quality}};
    for (const auto& [box, content] : mirrors) {
        const QSignalBlocker quiet(box);
        FillBox(box, *content);
    }
    std::vector<ParameterBoxId> changed;
    // Example: if only Channels went from "2" to "1", the result is {Channels}. A box refilled to
    // the same text is not listed.
    for (std::size_t i = 0; i < std::size(own); ++i) {
        if (own[i].box->currentText() != before[i]) changed.push_back(own[i].id);
    }
    return changed;
}

// Fills only the seven fields of the dialog's own boxes; the fields for the three mirrored values
// are not touched here.
void ProfileSettingsDialog::ReadTexts(ParameterTexts& texts) const {
    texts.Video_FrameRate = BoxText(Video_FrameRate);
    texts.Video_Encoder = BoxText(Video_Encoder);
    texts.AspectRatio = BoxText(AspectRatio);
    texts.Audio_SampleRate = BoxText(Audio_SampleRate);
    texts.Channels = BoxText(Channels);
    texts.Audio_Encoder = BoxText(Audio_Encoder);
    texts.Audio_Volume = BoxText(Audio_Volume);
}

void ProfileSettingsDialog::FollowQuickBox(ParameterBoxId quickBox, int index) {
    // Only the three quick boxes have mirrors. Any other id gives null, and the call then does
    // nothing.
    QComboBox* mirror = quickBox == ParameterBoxId::Video_size      ? Video_sizeMirror
                        : quickBox == ParameterBoxId::video_quality ? video_qualityMirror
                        : quickBox == ParameterBoxId::audio_quality ? audio_qualityMirror
                                                                    : nullptr;
    // The selection raises the mirror's own change only when its text
    // changes, so the pair stops there.
    if (mirror && mirror->currentIndex() != index) mirror->setCurrentIndex(index);
}

void ProfileSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The snapshot "Cancel" returns to is taken when the dialog opens (and
    // again when "Save as" closes), never on a mere activation: coming back
    // from another program must not make the changes stick.
    FormActivate();
}

// Escape takes the Cancel path so that the snapshot is restored. Left to QDialog, Escape would
// only reject and keep the changes.
void ProfileSettingsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Button_cancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// With no target there is nothing to snapshot: the previous snapshot stays, and only Save as is
// switched off.
void ProfileSettingsDialog::FormActivate() {
    TTree* target = host_.SettingsTarget();
    if (!target) {
        Button_saveas->setEnabled(false);
        return;
    }
    snapshot_ = TakeSnapshot(*target);
    // A user profile cannot be the base of another one.
    Button_saveas->setEnabled(CanSaveAs(*target, host_.SettingsCatalogue()));
}

// Used by both Default and Cancel to put these two boxes back on their first item, the choice the
// constructor starts them with.
void ProfileSettingsDialog::SelectFixedDefaults() {
    AspectRatio->setCurrentIndex(0);
    Audio_Volume->setCurrentIndex(0);
}

// Returns without any message when there is no target or when ResetToProfile reports false.
void ProfileSettingsDialog::Button_defaultClick() {
    TTree* target = host_.SettingsTarget();
    if (!target) return;
    if (!ResetToProfile(*target, host_.SettingsCatalogue())) return;
    // The refill comes after the reset so that the boxes show, and write back, the profile's
    // values.
    host_.RefillParameterBoxes(*target);
    SelectFixedDefaults();
}

// reject() runs even without a target, so Cancel always closes the dialog.
void ProfileSettingsDialog::Button_cancelClick() {
    if (TTree* target = host_.SettingsTarget()) {
        // Restore first and then refill, so the boxes show the restored values.
        RestoreSnapshot(*target, snapshot_);
        host_.RefillParameterBoxes(*target);
        SelectFixedDefaults();
    }
    reject();
}

// Returns quietly unless there is a target, a name question set through SetProfileNameQuestion,
// and CanSaveAs allows it.
void ProfileSettingsDialog::Button_saveasClick() {
    TTree* target = host_.SettingsTarget();
    if (!target || !askProfileName_ || !CanSaveAs(*target, host_.SettingsCatalogue())) return;
    const std::optional<std::string> answer = askProfileName_(target->ProfileName);
    // A cancelled name question still retakes the snapshot, since the dialog is back in use.
    if (!answer) {
        FormActivate();
        return;
    }
    const std::string& name = *answer;
    // Filled by SaveUserProfile and handed to the host so that indices stored elsewhere can follow
    // their profiles.
    std::vector<int> renumbered;
    // A negative result means the save failed: an error box is shown and the host is not told.
    if (host_.SettingsCatalogue().SaveUserProfile(*target, name, &renumbered) < 0) {
        ShowMessage(this, MessageKind::Error, QStringLiteral("Can not save the profile to User.ini."));
    } else {
        host_.UserProfilesChanged(renumbered);
    }
    // This dialog is active again: a new snapshot.
    FormActivate();
}

}  // namespace tessary
