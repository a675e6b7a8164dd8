#pragma once

#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/task_list.h"
#include "convert/run/run_state.h"
#include "convert/ui/run_host.h"
#include "edit/frame_effects.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"
#include "platform/player/player.h"
#include "core/snapshot_settings.h"
#include "platform/image_writer.h"
#include "profiles/catalogue.h"
#include "profiles/ui/settings_dialog.h"

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSystemTrayIcon;
class QTextBrowser;
class QTimer;
class QToolButton;

namespace tessary {

class TaskTreeModel;
class TaskTreeView;
class TProfileBar;
class TProfileMenu;
class TForm_seting;
class TForm_SavePro;
class TForm_Convert;
class TForm_Preferences;
class TForm_About;
class TForm_Update;
class UpdateCheck;
class TForm_Merge;
class TForm_crop;
class TForm_effect;
class TForm_info;
class TForm_clip;
class PlayerPanel;
class Session;

// The main window: player panel, quick parameter boxes, the task list with
// its buttons, the profile bar, the output folder and the Start button. It
// owns the catalogue and the probe, and works on the session's task list,
// converter, player, run state and frame effects, which outlive it. Handlers keep the names
// of the controls and events they belong to; the rules they follow live in
// the logic libraries.
class TForm1 : public QMainWindow, public ProfileSettingsHost, public RunHost {
    Q_OBJECT
public:
    explicit TForm1(Session& session, QWidget* parent = nullptr);
    ~TForm1() override;

    // Creation steps: libraries, settings, catalogue, profile menu. False
    // when the program cannot run; the message has then been shown.
    bool FormCreate();
    // First shown: pending events, then centred again.
    void FormShow();
    // The dialogs that are created after the main window.
    void AttachDialogs(TForm_seting* settings, TForm_SavePro* saveProfile);
    // The progress dialog, created right after the main window.
    void AttachConvertDialog(TForm_Convert* dialog);
    // The crop, effects and information dialogs: their commands become
    // available (main_window_tools.cpp).
    void AttachEditDialogs(TForm_crop* crop, TForm_effect* effect, TForm_info* info);
    // Raise, restore and activate (a second start of the program asked).
    void ActivateFromAnotherStart();
    // The library check of the creation steps; tests replace it.
    std::function<bool()> CheckLibraries;
    // Whether the desktop has a notification area; tests replace it.
    std::function<bool()> TrayAvailable;

    // Commands that belong to features not yet present stay disabled,
    // whatever the enabled-state rules say, until their feature says it is
    // available.
    void SetFeatureAvailable(QObject* command, bool available);

    // ---- state ----
    bool BusyFlag = false;
    std::string PreviewPath;
    int DefaultProfile = 0;
    int ConverterState = -1;
    TaskList& list() { return list_; }
    Converter& converter() { return *converter_; }
    RunState& runState() { return run_; }
    Catalogue& catalogue() { return catalogue_; }
    TaskTreeModel* model() { return model_; }
    const QStringList& hiddenLog() const { return hiddenLog_; }
    // How many times a file was opened in the probe.
    int probeOpenCount() const { return probeOpenCount_; }

    // ---- controls ----
    // Main menu.
    QAction* N1231 = nullptr;         // Add Files
    QAction* N34531 = nullptr;        // Add Folder
    QAction* Information1 = nullptr;
    QAction* N5671 = nullptr;         // Preferences...
    QAction* Exit1 = nullptr;
    QAction* Remove2 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* ProfileSettings1 = nullptr;
    QAction* CheckAll1 = nullptr;
    QAction* UncheckAll1 = nullptr;
    QAction* casdf1 = nullptr;        // Add Profile
    QAction* Merge1 = nullptr;
    QAction* Clip1 = nullptr;
    QAction* Crop1 = nullptr;
    QAction* Effects1 = nullptr;
    QAction* StartConversion1 = nullptr;
    QMenu* AfterDone1 = nullptr;
    QActionGroup* AfterDoneGroup = nullptr;
    QAction* NoActions1 = nullptr;
    QAction* Exit3 = nullptr;
    QAction* OpenDestinationFolder1 = nullptr;
    QAction* ExitandOpenDestinationFolder1 = nullptr;
    QAction* RestartComputer1 = nullptr;
    QAction* ShutDown1 = nullptr;
    QAction* HomePage1 = nullptr;
    QAction* ProductPage1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* Email1 = nullptr;
    QAction* About1 = nullptr;
    // Popup menu of the list.
    QMenu* PopupMenu1 = nullptr;
    QAction* ChangeProfile1 = nullptr;
    QAction* Effect1 = nullptr;
    QAction* AddClip1 = nullptr;
    QAction* AddCrop1 = nullptr;
    QAction* Remove1 = nullptr;
    QAction* Clear2 = nullptr;
    QAction* CheckAll2 = nullptr;
    QAction* UncheckAll2 = nullptr;
    QAction* INFO1 = nullptr;
    // Player panel.
    QFrame* Panel1 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label7 = nullptr;
    QSlider* bsSkinSlider2 = nullptr;
    QToolButton* YCLButton_play = nullptr;
    QToolButton* YCLButton_pause = nullptr;
    QToolButton* YCLButton_stop = nullptr;
    QToolButton* YCLButton_shot = nullptr;
    QToolButton* YCLButton_open = nullptr;
    QLabel* SOUND_ON = nullptr;
    QLabel* SOUND_OFF = nullptr;
    QSlider* SOUND_VOL = nullptr;
    QFrame* PLAY_BAR = nullptr;
    // Quick parameters.
    QComboBox* Video_size = nullptr;
    QComboBox* video_quality = nullptr;
    QComboBox* audio_quality = nullptr;
    QPushButton* Button_set = nullptr;
    // Task list and its buttons.
    TaskTreeView* Tree1 = nullptr;
    QWidget* Panel_empty = nullptr;
    QPushButton* YCLButton_add1 = nullptr;
    QPushButton* YCLButton_add = nullptr;
    QPushButton* YCLButton_remove = nullptr;
    QPushButton* YCLButton_profile = nullptr;
    QPushButton* button_merge = nullptr;
    QPushButton* button_clip = nullptr;
    QPushButton* Button_Crop = nullptr;
    QPushButton* button_effect = nullptr;
    // Profile bar and menu.
    TProfileBar* profile_bar = nullptr;
    TProfileMenu* PROMenu = nullptr;
    // Output folder and Start.
    QLineEdit* video_name1 = nullptr;
    QPushButton* YCLButton5 = nullptr;
    QPushButton* bsSkinButton1 = nullptr;
    QPushButton* YCLButton_RUN = nullptr;
    // Tray icon and the exit timer.
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* TrayMenu = nullptr;
    QAction* OpenWindow1 = nullptr;
    QAction* Pause1 = nullptr;
    QAction* Exit2 = nullptr;
    QTimer* Timer_close = nullptr;
    // Dialogs created after the main window. The progress dialog, once
    // there, keeps the enabled-state rules off while it shows.
    TForm_Convert* Form_Convert = nullptr;
    TForm_seting* Form_seting = nullptr;
    TForm_SavePro* Form_SavePro = nullptr;
    // Preferences, about box and the update (main_window_prefs.cpp).
    TForm_Preferences* Form_Preferences = nullptr;
    TForm_About* Form_About = nullptr;
    TForm_Update* Form_Update = nullptr;
    UpdateCheck* Update_check = nullptr;
    // Merging: the merge dialog and the timer that starts the join stage.
    TForm_Merge* Form_Merge = nullptr;
    QTimer* Timer_merge = nullptr;
    TForm_crop* Form_crop = nullptr;
    TForm_effect* Form_effect = nullptr;
    TForm_info* Form_info = nullptr;

    // ---- player panel (main_window_player.cpp) ----
    Player& player() { return *player_; }
    PlayerPanel* playerPanel() { return playerPanel_; }
    SnapshotSettings& snapshotSettings() { return snapshotSettings_; }
    // The writer snapshots go through; tests may put another in.
    void SetImageWriter(std::unique_ptr<ImageWriter> writer);
    std::int64_t PanelDuration() const;
    void YCLButton_playClick();
    void YCLButton_pauseClick();
    void YCLButton_stopClick();
    void YCLButton_shotClick();
    // The task list chose another file: stop, Play enabled, Pause, Stop and
    // Snapshot disabled.
    void PreviewFileChosen();
    // Closing: volume 0, events detached, playback stopped.
    void ClosePlayer();

    // ---- clip tool (main_window_clip.cpp) ----
    TForm_clip* Form_clip = nullptr;
    void AttachClipDialog(TForm_clip* dialog);
    void button_clipClick();
    void Clip1Click();

    // ---- handlers ----
    void N1231Click();
    void YCLButton_addClick();
    void N34531Click();
    void Exit1Click();
    void Remove2Click();
    void YCLButton_removeClick();
    void Clear1Click();
    void SelectAll1Click();
    void CheckAll1Click();
    void UncheckAll1Click();
    void ProfileSettings1Click();
    void Button_setClick();
    void casdf1Click();
    void ChangeProfile1Click();
    void YCLButton_profileClick();
    void HomePage1Click();
    void ProductPage1Click();
    void Help2Click();
    void Email1Click();
    void Tree1Change();
    void Tree1Click();
    void Tree1AfterPaint();
    void Tree1GetPopupMenu(const QPoint& position);
    void YCLButton5Click();
    void bsSkinButton1Click();
    void YCLButton_openClick();
    void PROMENUClick(QAction* entry);
    void profile_barMouseEnter();
    void profile_barMouseLeave();
    void profile_barMouseDown(Qt::MouseButton button);
    void profile_barMouseUp(Qt::MouseButton button);
    void Video_sizeChange(QComboBox* box);
    void TrayOpenWindowClick();
    void TrayExitClick();
    void Pause1Click();
    void YCLButton_RUNClick();
    void StartConversion1Click();
    void AfterDoneClick(QAction* entry);
    // Preferences, about box and update check (main_window_prefs.cpp).
    // Creates the preferences dialog, the about box and the update dialog,
    // hidden, for the life of the window.
    void CreatePreferences();
    void N5671Click();
    void About1Click();
    // At start-up, first thing while the window is being shown.
    void AutomaticUpdateCheck();
    // "After Done:" of the preferences and the submenu mirror each other.
    void PreferencesAfterDoneChange(int position);
    void MirrorAfterDoneToPreferences(int position);
    void button_mergeClick();
    void Merge1Click();
    void Timer_mergeTimer();
    // Editing tools (main_window_tools.cpp).
    void Button_CropClick();
    void button_effectClick();
    void Effects1Click();
    void Information1Click();

    // Adds one file as a task row (probe, record, default profile). False
    // when the probe cannot open it.
    bool AddTaskFromFile(const QString& path);
    bool AddTaskFromFile(const std::string& path);
    // Adds every accepted media file of a folder (not its sub-folders).
    void AddFolder(const QString& folder);
    // "Add Files" after its dialog: each file as a task row.
    void AddFiles(const QStringList& files);
    // Files and folders from the desktop (command line, a later start,
    // dropped on the list): files as "Add Files" adds them, folders as "Add
    // Folder". Held back while a run or a modal dialog is under way.
    void AddDesktopPaths(const QStringList& paths);
    // Fills every parameter box from one task (with BusyFlag set by the
    // caller).
    void ShowTaskParameters(TTree& task);
    // "Advanced" and "Profile Settings" enabled exactly when the task the
    // settings would show has a profile.
    void EnableProfileSettings();
    void FillParameterBoxes(const TaskParameterView& view);
    // Empties the boxes and disables "Advanced" and "Profile Settings".
    void ClearParameterBoxes();
    // Applies catalogue profile k to the selected tasks; the count of tasks
    // that took it. BusyFlag stays set for the caller to clear.
    int ApplyProfileToSelection(int k);
    // Selects exactly these rows in the list control.
    void SelectRows(const std::vector<TaskNode*>& rows);
    // Opens the profile menu at a point relative to the profile bar.
    void ShowProfileMenu(int dx, int dy);

    // ProfileSettingsHost
    TTree* SettingsTarget() override;
    Catalogue& SettingsCatalogue() override { return catalogue_; }
    void RefillParameterBoxes(TTree& task) override;
    void UserProfilesChanged(const std::vector<int>& renumbered) override;
    void SettingsBoxChanged(ParameterBoxId box) override;
    void MirrorQuickBox(ParameterBoxId quickBox, int index) override;

    // RunHost
    TaskList& Tasks() override { return list_; }
    FrameEffects& Effects() override { return effects_; }
    void RepaintTaskList() override;
    std::string OutputFolderText() const override;
    void SetRunButtonEnabled(bool enabled) override;
    void SetMainWindowEnabled(bool enabled) override;
    void SetTrayPicture(int picture) override;
    void SetTrayHint(const QString& hint) override;
    void SetTrayPauseEntry(bool enabled, const QString& caption) override;
    void HideToTray() override;
    bool HiddenInTray() const override { return hiddenInTray_; }
    // The window was closed, which ends the program (start-up asks before
    // it runs the event loop).
    bool Closed() const { return closed_; }
    void CloseMainWindow() override;
    AfterDoneAction CurrentAfterDoneAction() const override { return afterDone_; }
    void StartCloseTimer() override;
    void StartMergeJoinTimer() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildControls();
    void BuildTray();
    void CentreOnScreen();
    // The "LastClick" keys into the profile menu's state.
    void LoadLastClick();
    // Shows, restores, raises and activates the window.
    void RaiseWindow();
    void SetCommandEnabled(QObject* command, bool enabled);
    void DisablePlayerControls();
    void OnSelectionChanged();
    void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    bool OpenInProbe(const std::string& path);
    void ShowDefaultProfile();
    void LoadRowPictures();
    // The merge dialog, its timer and commands (main_window_merge.cpp).
    void BuildMerge();
    // A member's or a returning file's row record, probed as adding a file
    // makes it; a file the probe cannot open keeps unknown facts.
    TTree NewFileRecord(const std::string& path);
    // Editing tools (main_window_tools.cpp).
    TaskNode* ToolTask();
    std::string ToolSourcePath(const TaskNode& task) const;
    void AddAnnotationRows(TaskNode* task, const char* caption, const std::vector<std::string>& rows);
    void StopPlayerForTool();

    void BuildPlayer();
    void SetPlayedBar(int width);
    // Writes the change of one parameter box into the task, with the texts
    // every box shows.
    void WriteParameterChange(TTree& task, ParameterBoxId box);

    // The session's.
    TaskList& list_;
    Catalogue catalogue_;
    // The one player of the program (the session's), shared with the clip
    // dialog.
    Player* player_;
    PlayerPanel* playerPanel_ = nullptr;
    SnapshotSettings snapshotSettings_;
    std::unique_ptr<ImageWriter> imageWriter_;
    // The session's converter and what a run keeps between its steps.
    Converter* converter_;
    RunState& run_;
    // Scratch lines and the random generator of the effects (the session's).
    FrameEffects& effects_;
    AfterDoneAction afterDone_ = AfterDoneAction::NoAction;
    bool hiddenInTray_ = false;
    bool closed_ = false;  // the window closed: the program is ending
    std::unique_ptr<Probe> probe_;
    TaskTreeModel* model_ = nullptr;
    QStringList hiddenLog_;
    int probeOpenCount_ = 0;
    // While a folder is added, the parameter boxes are filled once at the
    // end, with what the last task that took the profile would show.
    bool deferParameterBoxes_ = false;
    std::optional<TaskParameterView> deferredParameterView_;
    QSet<QObject*> unavailable_;
    bool syncingSelection_ = false;
    // Desktop paths waiting for the run or a modal dialog to end.
    QStringList desktopPaths_;
    bool desktopRetryPending_ = false;
    void AddPendingDesktopPaths();
    // Lets files be dropped on the list and on the empty-list picture.
    void AcceptDesktopDrops();
    // The help, when no browser on the desktop takes it.
    QTextBrowser* helpWindow_ = nullptr;
};

}  // namespace tessary
