#pragma once

#include <QDialog>

#include "profiles/quick_parameters.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tessary {

class TForm_SavePro;

// What the profile settings dialog needs from the main window: the task it
// works on, the catalogue, and the shared parameter boxes.
class ProfileSettingsHost {
public:
    virtual ~ProfileSettingsHost() = default;
    // The top-level task of the first selected row, or null.
    virtual TTree* SettingsTarget() = 0;
    virtual Catalogue& SettingsCatalogue() = 0;
    // Refills every parameter box from the task without BusyFlag, so that
    // each box whose text changes writes back into the task.
    virtual void RefillParameterBoxes(TTree& task) = 0;
    // A user profile was saved: the User Defined submenu is made anew.
    virtual void UserProfilesChanged() = 0;
};

// "Profile settings": every output parameter of one task. Each box change is
// written into the task at once by the main window's Video_sizeChange;
// "Cancel" puts back what the task held when the dialog became active.
class TForm_seting : public QDialog {
    Q_OBJECT
public:
    explicit TForm_seting(ProfileSettingsHost& host, QWidget* parent = nullptr);
    // The "Save Profile As" dialog is created after this one.
    void SetSaveDialog(TForm_SavePro* saveDialog) { saveDialog_ = saveDialog; }

    QComboBox* Video_size1 = nullptr;
    QComboBox* video_quality1 = nullptr;
    QComboBox* Video_Encoder = nullptr;
    QComboBox* Video_FrameRate = nullptr;
    QComboBox* AspectRatio = nullptr;
    QComboBox* Channels = nullptr;
    QComboBox* audio_quality1 = nullptr;
    QComboBox* Audio_Encoder = nullptr;
    QComboBox* Audio_SampleRate = nullptr;
    QComboBox* Audio_Volume = nullptr;
    QPushButton* Button_saveas = nullptr;
    QPushButton* Button_default = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_cancel = nullptr;

    // Handlers.
    void FormActivate();
    void Button_saveasClick();
    void Button_defaultClick();
    void Button_cancelClick();

    const ProfileSnapshot& snapshot() const { return snapshot_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SelectFixedDefaults();

    ProfileSettingsHost& host_;
    TForm_SavePro* saveDialog_ = nullptr;
    ProfileSnapshot snapshot_;
};

}  // namespace tessary
