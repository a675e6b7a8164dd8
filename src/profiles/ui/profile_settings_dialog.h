#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "profiles/quick_parameters.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tessary {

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
    // A user profile was saved: the user profiles were renumbered (old index
    // to new, -1 gone; see Catalogue::SaveUserProfile) and the User Defined
    // submenu is to be made anew.
    virtual void UserProfilesChanged(const std::vector<int>& renumbered) = 0;
    // One of the dialog's boxes changed: the host writes the change into the
    // task, with the texts of its own boxes and ProfileSettingsDialog::ReadTexts.
    virtual void SettingsBoxChanged(ParameterBoxId box) = 0;
    // A box mirroring one of the window's quick boxes (Video_sizeMirror,
    // video_qualityMirror, audio_qualityMirror) moved to `index`: the quick box
    // (Video_size, video_quality, audio_quality) follows.
    virtual void MirrorQuickBox(ParameterBoxId quickBox, int index) = 0;
};

// "Profile settings": every output parameter of one task. The dialog owns its
// boxes: the window fills them with a task's view (ShowParameters and its
// kin), and each change goes to the host, which writes it into the task at
// once;
// "Cancel" puts back what the task held when the dialog opened (or when
// "Save as" last closed).
class ProfileSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProfileSettingsDialog(ProfileSettingsHost& host, QWidget* parent = nullptr);
    // Asks the name a profile is saved under, proposing one; nothing when the
    // user cancels. Start-up hands in the "Save Profile As" dialog, which is
    // created after this one.
    using ProfileNameQuestion = std::function<std::optional<std::string>(const std::string& proposed)>;
    void SetProfileNameQuestion(ProfileNameQuestion ask) { askProfileName_ = std::move(ask); }

    QComboBox* Video_sizeMirror = nullptr;
    QComboBox* video_qualityMirror = nullptr;
    QComboBox* Video_Encoder = nullptr;
    QComboBox* Video_FrameRate = nullptr;
    QComboBox* AspectRatio = nullptr;
    QComboBox* Channels = nullptr;
    QComboBox* audio_qualityMirror = nullptr;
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

    // The boxes show a task's parameters (signals not blocked: each box
    // whose text changes reports it, as the window's own boxes do).
    void ShowParameters(const TaskParameterView& view);
    // Every box empty.
    void ClearParameters();
    // Fills the boxes quietly; the dialog's own boxes (not the mirrors) whose
    // text changed, in the order their changes reach the task.
    std::vector<ParameterBoxId> RefillParameters(const TaskParameterView& view);
    // The texts of the dialog's own boxes.
    void ReadTexts(ParameterTexts& texts) const;
    // A quick box of the window moved: its mirror here follows.
    void FollowQuickBox(ParameterBoxId quickBox, int index);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SelectFixedDefaults();
    void BoxChanged(QComboBox* box);

    ProfileSettingsHost& host_;
    ProfileNameQuestion askProfileName_;
    ProfileSnapshot snapshot_;
};

}  // namespace tessary
