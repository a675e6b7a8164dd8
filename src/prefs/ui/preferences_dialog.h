#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "core/preferences.h"
#include "core/snapshot_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessary {

// The preferences dialog ("Preferences"). Created once at start-up, its
// controls are the live program-wide preferences for the whole run: every
// change is written to Setup.ini at once, and the rest of the program reads
// the values here (it installs itself as the owner of PreferenceValues).
class PreferencesDialog : public QDialog, public PreferenceValues {
public:
    explicit PreferencesDialog(QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    // The values the dialog had when it was last shown, for "Cancel".
    struct tsave {
        std::int32_t afterDone = 0;
        std::int32_t priority = 3;
        std::string snapshotFolder;
        std::int32_t snapshotFormat = 0;
        std::string soundFile;
        bool soundOn = true;
        bool accuracy = true;
        bool updateOn = true;
        std::int32_t interval = 1;
    };

    // The snapshot values (folder, format, counter) go through this object,
    // which the snapshot taking shares; the dialog follows its changes, such
    // as the counter a snapshot raises. Not owned; without it the dialog uses
    // one of its own.
    void UseSnapshotSettings(SnapshotSettings& snapshots);
    SnapshotSettings& snapshots() { return *snapshots_; }

    // A change of "After Done:" (the main window checks its submenu entry).
    std::function<void(int position)> OnAfterDoneChange;

    // Controls, top to bottom.
    QComboBox* afterDoneBox;       // After Done:
    QGroupBox* grpPriority;     // Thread Priority
    QButtonGroup* priorityButtons;
    QLineEdit* snapshotFolderEdit;           // Snapshot Folder:
    QPushButton* Button_snapshot;  // browse
    QPushButton* Button_open;
    QComboBox* snapshotFormatBox;       // Format:
    QLineEdit* statisticsEdit;           // Statistics:
    QPushButton* Button_zero;
    QCheckBox* Sound_complete;
    QLineEdit* soundFileEdit;           // sound file
    QPushButton* Button_sound;  // browse
    QRadioButton* Clip_1;       // Accuracy
    QRadioButton* Clip_2;       // Speed
    QCheckBox* update_check;
    QComboBox* updateIntervalBox;       // update interval
    QPushButton* Button_now;    // Update Now
    QPushButton* Button_default;
    QPushButton* Button_ok;
    QPushButton* Button_cancel;

    // Putting a value into a control runs its change handler, which writes it.
    void PutAfterDone(int position);
    void PutPriority(int position);
    void PutSnapshotFolder(const QString& folder);
    void PutSnapshotFormat(int position);
    void PutSnapshotCount(std::int64_t count);
    void PutSoundOn(bool on);
    void PutSoundFile(const QString& file);
    void PutAccuracy(bool accuracy);
    void PutUpdateOn(bool on);
    void PutInterval(int position);

    // Handlers.
    void OnAfterDoneChanged();
    void grpPriorityClick();
    void Button_snapshotClick();
    void OnSnapshotFolderChanged();
    void Button_openClick();
    void OnSnapshotFormatChanged();
    void OnStatisticsChanged();
    void Button_zeroClick();
    void Sound_completeClick();
    void Button_soundClick();
    void OnSoundFileChanged();
    void Clip_1Click();
    void update_checkClick();
    void OnUpdateIntervalChanged();
    void Button_defaultClick();
    void Button_cancelClick();

    const tsave& saved() const { return save_; }

    // PreferenceValues
    int ThreadMode() const override;
    bool Sound() const override;
    std::string SoundFile() const override;
    bool ClipMode() const override;
    bool UpdateOn() const override;
    int UpdateInterval() const override;
    int AfterDonePosition() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();
    void ReadSettings();
    void TakeSnapshot();
    // Shows the snapshot values of the object without writing them back.
    void ShowSnapshotValues();

    SnapshotSettings ownSnapshots_;
    SnapshotSettings* snapshots_ = &ownSnapshots_;

    tsave save_;
};

}  // namespace tessary
