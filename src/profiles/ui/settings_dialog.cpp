/*
 * Builds the dialog TForm_seting with the same boxes, buttons and Cancel, Default and Save as
 * paths as ProfileSettingsDialog. Its boxes have no change connections to the host, and Save as
 * drives the save dialog's Edit1 directly. FormActivate takes a ProfileSnapshot on each show and
 * on each window activation while visible, and Cancel and Escape restore that snapshot into the
 * host's target and have the host refill the boxes.
 */
#include "profiles/ui/settings_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/message_box.h"
#include "profiles/ui/save_profile_dialog.h"

namespace tessary {
namespace {

// Caption and box share the owner group. The row argument picks the grid row, with the caption in
// column 0 and the box in column 1.
QComboBox* AddBox(QGridLayout* grid, int row, const char* label, const char* name, QWidget* owner) {
    auto* caption = new QLabel(QString::fromLatin1(label), owner);
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(168);
    grid->addWidget(caption, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

// All four buttons share one row and the size 92x28; only their left edges differ.
QPushButton* AddButton(const char* caption, const char* name, int left, QWidget* owner) {
    auto* button = new QPushButton(QString::fromLatin1(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 262, 92, 28);
    return button;
}

}  // namespace

TForm_seting::TForm_seting(ProfileSettingsHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("Form_seting"));
    setWindowTitle(QStringLiteral("Profile settings"));
    setFixedSize(600, 304);

    // The group has a fixed geometry, while its grid lays out the rows inside it.
    auto* video = new QGroupBox(QStringLiteral("Video"), this);
    video->setGeometry(12, 10, 282, 240);
    auto* videoGrid = new QGridLayout(video);
    Video_size1 = AddBox(videoGrid, 0, "Resolution:", "Video_size1", video);
    video_quality1 = AddBox(videoGrid, 1, "Bit Rate:", "video_quality1", video);
    Video_Encoder = AddBox(videoGrid, 2, "Encoder:", "Video_Encoder", video);
    Video_FrameRate = AddBox(videoGrid, 3, "Frame Rate:", "Video_FrameRate", video);
    AspectRatio = AddBox(videoGrid, 4, "Aspect Ratio:", "AspectRatio", video);

    auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
    audio->setGeometry(306, 10, 282, 240);
    auto* audioGrid = new QGridLayout(audio);
    Channels = AddBox(audioGrid, 0, "Channels:", "Channels", audio);
    audio_quality1 = AddBox(audioGrid, 1, "Bit Rate:", "audio_quality1", audio);
    Audio_Encoder = AddBox(audioGrid, 2, "Encoder:", "Audio_Encoder", audio);
    Audio_SampleRate = AddBox(audioGrid, 3, "Sample Rate:", "Audio_SampleRate", audio);
    Audio_Volume = AddBox(audioGrid, 4, "Volume:", "Audio_Volume", audio);

    // Only the two fixed boxes get items here; the other eight start empty.
    for (const char* item : kAspectRatioItems) AspectRatio->addItem(QString::fromLatin1(item));
    for (const char* item : kAudioVolumeItems) Audio_Volume->addItem(QString::fromLatin1(item));
    AspectRatio->setCurrentIndex(0);
    Audio_Volume->setCurrentIndex(0);

    Button_saveas = AddButton("Save as", "Button_saveas", 12, this);
    Button_default = AddButton("Default", "Button_default", 112, this);
    Button_OK = AddButton("OK", "Button_OK", 396, this);
    Button_cancel = AddButton("Cancel", "Button_cancel", 496, this);
    connect(Button_saveas, &QPushButton::clicked, this, &TForm_seting::Button_saveasClick);
    connect(Button_default, &QPushButton::clicked, this, &TForm_seting::Button_defaultClick);
    // OK only closes the dialog; nothing here writes or restores the task.
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_cancel, &QPushButton::clicked, this, &TForm_seting::Button_cancelClick);
}

void TForm_seting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

bool TForm_seting::event(QEvent* event) {
    // Activation also comes back when the "Save Profile As" dialog over this
    // one closes.
    if (event->type() == QEvent::WindowActivate && isVisible()) FormActivate();
    return QDialog::event(event);
}

// Escape goes through the Cancel path so that the snapshot is restored before the dialog rejects.
void TForm_seting::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Button_cancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_seting::FormActivate() {
    TTree* target = host_.SettingsTarget();
    // With no target the previous snapshot stays, and only Save as is switched off.
    if (!target) {
        Button_saveas->setEnabled(false);
        return;
    }
    snapshot_ = TakeSnapshot(*target);
    // A user profile cannot be the base of another one.
    Button_saveas->setEnabled(CanSaveAs(*target, host_.SettingsCatalogue()));
}

// Default and Cancel both put these two boxes back on their first item.
void TForm_seting::SelectFixedDefaults() {
    AspectRatio->setCurrentIndex(0);
    Audio_Volume->setCurrentIndex(0);
}

void TForm_seting::Button_defaultClick() {
    TTree* target = host_.SettingsTarget();
    if (!target) return;
    // Returns without any message when ResetToProfile reports false.
    if (!ResetToProfile(*target, host_.SettingsCatalogue())) return;
    host_.RefillParameterBoxes(*target);
    SelectFixedDefaults();
}

void TForm_seting::Button_cancelClick() {
    // reject() runs even without a target, so Cancel always closes the dialog.
    if (TTree* target = host_.SettingsTarget()) {
        RestoreSnapshot(*target, snapshot_);
        host_.RefillParameterBoxes(*target);
        SelectFixedDefaults();
    }
    reject();
}

void TForm_seting::Button_saveasClick() {
    TTree* target = host_.SettingsTarget();
    // Returns quietly without a target, without a save dialog, or when CanSaveAs refuses.
    if (!target || !saveDialog_ || !CanSaveAs(*target, host_.SettingsCatalogue())) return;
    // Proposes the task's ProfileName, selected so that typing replaces it.
    saveDialog_->Edit1->setText(QString::fromStdString(target->ProfileName));
    saveDialog_->Edit1->selectAll();
    saveDialog_->Edit1->setFocus();
    // A cancelled save dialog still retakes the snapshot.
    if (saveDialog_->exec() != QDialog::Accepted) {
        FormActivate();
        return;
    }
    const std::string name = saveDialog_->Edit1->text().toStdString();
    // A negative result means the save failed: an error box is shown and UserProfilesChanged is
    // not called.
    if (host_.SettingsCatalogue().SaveUserProfile(*target, name) < 0) {
        ShowMessage(this, MessageKind::Error, QStringLiteral("Can not save the profile to User.ini."));
    } else {
        host_.UserProfilesChanged();
    }
    // This dialog is active again: a new snapshot.
    FormActivate();
}

}  // namespace tessary
