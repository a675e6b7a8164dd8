#pragma once

#include <QByteArrayList>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/task_list.h"
#include "convert/run/run_state.h"
#include "convert/ui/run_host.h"
#include "edit/frame_effects.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"
#include "platform/media/probe_pool.h"
#include "platform/player/player.h"
#include "core/snapshot_settings.h"
#include "platform/image_writer.h"
#include "profiles/catalogue.h"
#include "profiles/ui/profile_settings_dialog.h"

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
class ProfileSettingsDialog;
class SaveProfileDialog;
class ProgressDialog;
class PreferencesDialog;
class AboutBox;
class UpdateDialog;
class UpdateCheck;
class MergeDialog;
class CropDialog;
class EffectsDialog;
class InfoDialog;
class ClipDialog;
class PlayerPanel;
class Session;

// The main window: player panel, quick parameter boxes, the task list with
// its buttons, the profile bar, the output folder and the Start button. It
// owns the catalogue and the probe, and works on the session's task list,
// converter, player, run state and frame effects, which outlive it. Handlers
// are named after what the user did; the rules they follow live in the logic
// libraries.
class MainWindow : public QMainWindow, public ProfileSettingsHost, public RunHost {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creation steps: libraries, settings, catalogue, profile menu. False
    // when the program cannot run; the message has then been shown.
    bool FormCreate();
    // First shown: pending events, then centred again.
    void FormShow();
    // The dialogs that are created after the main window.
    void AttachDialogs(ProfileSettingsDialog* settings, SaveProfileDialog* saveProfile);
    // The progress dialog, created right after the main window.
    void AttachProgressDialog(ProgressDialog* dialog);
    // The crop, effects and information dialogs: their commands become
    // available (main_window_tools.cpp).
    void AttachEditDialogs(CropDialog* crop, EffectsDialog* effect, InfoDialog* info);
    // Raise, restore and activate (a second start of the program asked).
    void ActivateFromAnotherStart();
    // The library check of the creation steps; tests replace it.
    std::function<bool()> CheckLibraries;
    // Whether the desktop has a notification area; tests replace it.
    std::function<bool()> TrayAvailable;
    // Whether the desktop took the window off the screen when it was asked
    // to minimise it; tests replace it.
    std::function<bool()> WindowMinimised;

    // Commands that belong to features not yet present stay disabled,
    // whatever the enabled-state rules say, until their feature says it is
    // available.
    void SetFeatureAvailable(QObject* command, bool available);

    // ---- state ----
    bool BusyFlag = false;
    std::string PreviewPath;
    int DefaultProfile = 0;
    // A run was started, so closing must detach and stop the converter.
    bool ConversionStarted = false;
    TaskList& list() { return list_; }
    Converter& converter() { return *converter_; }
    RunState& runState() { return run_; }
    Catalogue& catalogue() { return catalogue_; }
    TaskTreeModel* model() { return model_; }
    const QStringList& hiddenLog() const { return hiddenLog_; }
    // Files added whose facts are still being read (their rows show "Reading").
    int ReadsPending() const { return static_cast<int>(reading_.size()); }
    // How "Add Folder" lists a folder: MediaFilesOfFolder, on a thread of
    // its own. Tests put in one that hangs, as a mount that stopped answering.
    using FolderListing = std::function<std::vector<std::string>(const std::string& folder)>;
    void SetFolderListing(FolderListing listing) { folderListing_ = std::move(listing); }
    // Tests: how a path handed over is found to be a folder (a file system
    // that does not answer); the file system's answer when not set.
    using PathIsFolder = std::function<bool(const std::string& path)>;
    void SetPathIsFolder(PathIsFolder isFolder) { pathIsFolder_ = std::move(isFolder); }

    // ---- controls ----
    // Main menu.
    QAction* addFilesAction = nullptr;
    QAction* addFolderAction = nullptr;
    QAction* informationAction = nullptr;
    QAction* preferencesAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* clearAction = nullptr;
    QAction* selectAllAction = nullptr;
    QAction* profileSettingsAction = nullptr;
    QAction* checkAllAction = nullptr;
    QAction* uncheckAllAction = nullptr;
    QAction* addProfileAction = nullptr;
    QAction* mergeAction = nullptr;
    QAction* clipAction = nullptr;
    QAction* cropAction = nullptr;
    QAction* effectsAction = nullptr;
    QAction* startConversionAction = nullptr;
    QMenu* afterDoneMenu = nullptr;
    QActionGroup* afterDoneGroup = nullptr;
    QAction* noAfterDoneAction = nullptr;
    QAction* exitAfterDoneAction = nullptr;
    QAction* openFolderAfterDoneAction = nullptr;
    QAction* exitAndOpenFolderAfterDoneAction = nullptr;
    QAction* restartAfterDoneAction = nullptr;
    QAction* shutDownAfterDoneAction = nullptr;
    QAction* homePageAction = nullptr;
    QAction* productPageAction = nullptr;
    QAction* helpAction = nullptr;
    QAction* emailAction = nullptr;
    QAction* aboutAction = nullptr;
    // Popup menu of the list.
    QMenu* taskListMenu = nullptr;
    QAction* changeProfileEntry = nullptr;
    QAction* addEffectEntry = nullptr;
    QAction* addClipEntry = nullptr;
    QAction* addCropEntry = nullptr;
    QAction* removeEntry = nullptr;
    QAction* clearEntry = nullptr;
    QAction* checkAllEntry = nullptr;
    QAction* uncheckAllEntry = nullptr;
    QAction* informationEntry = nullptr;
    // Player panel.
    QFrame* videoDisplay = nullptr;
    QLabel* positionLabel = nullptr;
    QLabel* slashLabel = nullptr;
    QLabel* durationLabel = nullptr;
    QSlider* seekSlider = nullptr;
    QToolButton* playButton = nullptr;
    QToolButton* pauseButton = nullptr;
    QToolButton* stopButton = nullptr;
    QToolButton* snapshotButton = nullptr;
    QToolButton* snapshotFolderButton = nullptr;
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
    TaskTreeView* taskListView = nullptr;
    QWidget* Panel_empty = nullptr;
    QPushButton* emptyListAddButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* profileButton = nullptr;
    QPushButton* button_merge = nullptr;
    QPushButton* button_clip = nullptr;
    QPushButton* Button_Crop = nullptr;
    QPushButton* button_effect = nullptr;
    // Profile bar and menu.
    TProfileBar* profile_bar = nullptr;
    TProfileMenu* PROMenu = nullptr;
    // Output folder and Start.
    QLineEdit* outputFolderEdit = nullptr;
    QPushButton* outputFolderButton = nullptr;
    QPushButton* openOutputFolderButton = nullptr;
    QPushButton* startButton = nullptr;
    // Tray icon and the exit timer.
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* TrayMenu = nullptr;
    QAction* trayOpenWindowAction = nullptr;
    QAction* trayPauseAction = nullptr;
    QAction* trayExitAction = nullptr;
    QTimer* closeTimer = nullptr;
    // Dialogs created after the main window. The progress dialog, once
    // there, keeps the enabled-state rules off while it shows.
    ProgressDialog* progressDialog = nullptr;
    ProfileSettingsDialog* profileSettingsDialog = nullptr;
    SaveProfileDialog* saveProfileDialog = nullptr;
    // Preferences, about box and the update (main_window_prefs.cpp).
    PreferencesDialog* preferencesDialog = nullptr;
    AboutBox* aboutBox = nullptr;
    UpdateDialog* updateDialog = nullptr;
    UpdateCheck* updateCheck = nullptr;
    // Merging: the merge dialog and the timer that starts the join stage.
    MergeDialog* mergeDialog = nullptr;
    QTimer* mergeJoinTimer = nullptr;
    CropDialog* cropDialog = nullptr;
    EffectsDialog* effectsDialog = nullptr;
    InfoDialog* infoDialog = nullptr;

    // ---- player panel (main_window_player.cpp) ----
    Player& player() { return *player_; }
    PlayerPanel* playerPanel() { return playerPanel_; }
    SnapshotSettings& snapshotSettings() { return snapshotSettings_; }
    // The writer snapshots go through; tests may put another in.
    void SetImageWriter(std::unique_ptr<ImageWriter> writer);
    std::int64_t PanelDuration() const;
    void OnPlayClicked();
    void OnPauseClicked();
    void OnStopClicked();
    void OnSnapshotClicked();
    // The task list chose another file: stop, Play enabled, Pause, Stop and
    // Snapshot disabled.
    void PreviewFileChosen();
    // Closing: volume 0, events detached, playback stopped.
    void ClosePlayer();

    // ---- clip tool (main_window_clip.cpp) ----
    ClipDialog* clipDialog = nullptr;
    void AttachClipDialog(ClipDialog* dialog);
    void button_clipClick();
    void OnClipCommand();

    // ---- handlers ----
    void OnAddFilesCommand();
    void OnAddClicked();
    void OnAddFolderCommand();
    void OnExitCommand();
    void OnRemoveCommand();
    void OnRemoveClicked();
    void OnClearCommand();
    void OnSelectAllCommand();
    void OnCheckAllCommand();
    void OnUncheckAllCommand();
    void OnProfileSettingsCommand();
    void Button_setClick();
    void OnAddProfileCommand();
    void OnChangeProfileCommand();
    void OnProfileClicked();
    void OnHomePageCommand();
    void OnProductPageCommand();
    void OnHelpCommand();
    void OnEmailCommand();
    void OnTaskListChanged();
    void OnTaskListClicked();
    void OnTaskListPainted();
    void ShowTaskListMenu(const QPoint& position);
    void OnChooseOutputFolderClicked();
    void OnOpenOutputFolderClicked();
    void OnSnapshotFolderClicked();
    void PROMENUClick(QAction* entry);
    void profile_barMouseEnter();
    void profile_barMouseLeave();
    void profile_barMouseDown(Qt::MouseButton button);
    void profile_barMouseUp(Qt::MouseButton button);
    void Video_sizeChange(QComboBox* box);
    void TrayOpenWindowClick();
    void TrayExitClick();
    void OnTrayPauseCommand();
    void OnStartClicked();
    void OnStartConversionCommand();
    void AfterDoneClick(QAction* entry);
    // Preferences, about box and update check (main_window_prefs.cpp).
    // Creates the preferences dialog, the about box and the update dialog,
    // hidden, for the life of the window.
    void CreatePreferences();
    void OnPreferencesCommand();
    void OnAboutCommand();
    // At start-up, first thing while the window is being shown.
    void AutomaticUpdateCheck();
    // "After Done:" of the preferences and the submenu mirror each other.
    void PreferencesAfterDoneChange(int position);
    void MirrorAfterDoneToPreferences(int position);
    void button_mergeClick();
    void OnMergeCommand();
    void OnMergeJoinTimer();
    // Editing tools (main_window_tools.cpp).
    void Button_CropClick();
    void button_effectClick();
    void OnEffectsCommand();
    void OnInformationCommand();

    // Adds one file as a task row at once, and reads it in the background:
    // the row fills in (facts, default profile) or goes again (named in the
    // add's box) when the read is done. Always true.
    bool AddTaskFromFile(const QString& path);
    bool AddTaskFromFile(const std::string& path);
    // Adds every accepted media file of a folder (not its sub-folders).
    void AddFolder(const QString& folder);
    // "Add Files" after its dialog: each file as a task row.
    void AddFiles(const QStringList& files);
    // The same with paths as the file system's bytes (names that are no
    // UTF-8 stay as they are).
    void AddFiles(const std::vector<std::string>& files);
    // Rows still "Reading" when the list was kept (the program ended before
    // their files were read) are read again, as one add.
    void ReadRowsLeftReading();
    // Files and folders from the desktop (command line, a later start,
    // dropped on the list): files as "Add Files" adds them, folders as "Add
    // Folder". Held back while a run or a modal dialog is under way.
    void AddDesktopPaths(const QStringList& paths);
    // The same as the file system's bytes (the command line, a later start).
    void AddDesktopPaths(const QByteArrayList& paths);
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
    void ShowRunProgress(int percent) override;
    // Minimised in place of the tray, until the window comes back.
    bool MinimisedForRun() const { return minimisedForRun_; }
    // The window was closed, which ends the program (start-up asks before
    // it runs the event loop).
    bool Closed() const { return closed_; }
    void CloseMainWindow() override;
    AfterDoneAction CurrentAfterDoneAction() const override { return afterDone_; }
    void StartCloseTimer() override;
    void StartMergeJoinTimer() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    void BuildControls();
    void BuildTray();
    // "Background" on a desktop without a notification area.
    void MinimiseForRun();
    void ShowTitle();
    void CentreOnScreen();
    // The "LastClick" keys into the profile menu's state.
    void LoadLastClick();
    // Shows, restores, raises and activates the window.
    void RaiseWindow();
    void SetCommandEnabled(QObject* command, bool enabled);
    void DisablePlayerControls();
    void OnSelectionChanged();
    void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    // Reading added files in the background (main_window_reads.cpp). An add
    // (Add Files, Add Folder, the desktop's paths) is one batch: when its
    // last read is done, one box names the files not added and why.
    struct AddBatchScope {
        explicit AddBatchScope(MainWindow& window);
        ~AddBatchScope();
        MainWindow& window;
    };
    static MediaFacts ReadingFacts();
    void StartReading(const TaskNode& row);
    void OnFileRead(const ProbeOutcome& outcome);
    // Remove and Clear: the rows' reads are given up at once.
    void GiveUpReading(const TaskNode& row);
    void GiveUpAllReading();
    void SettleBatch(std::uint64_t batch);
    // Adds the files of a folder listed by "Add Folder".
    void AddListedFolder(const std::vector<std::string>& files);
    // Runs work on a thread of its own and waits for it a brief moment: true
    // when it ended by then. Otherwise false, and whenLate runs on this
    // thread when the work ends and the list takes rows, unless Clear came
    // first or the window went.
    bool WaitBriefly(std::function<void()> work, std::function<void()> whenLate);
    // Runs add at once when the list takes new rows, else as soon as it
    // does again (a run or a modal dialog holds it).
    void WhenListTakesRows(std::function<void()> add);
    // The paths handed over, with which of them are folders.
    void AddClassifiedPaths(const QByteArrayList& paths, const std::vector<bool>& folders);
    // The facts read of a file added; nullptr while not (yet) read.
    const MediaFacts* KnownFacts(const std::string& path) const;
    // After rows left the list: the facts of files no row holds any more
    // are let go, so that a long use of the window keeps only those of the
    // files listed.
    void ForgetFactsOfUnlistedFiles();
    void ShowDefaultProfile();
    void LoadRowPictures();
    // The merge dialog, its timer and commands (main_window_merge.cpp).
    void BuildMerge();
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
    bool minimisedForRun_ = false;
    int runPercent_ = -1;  // the run's progress; -1 = no run
    bool closed_ = false;  // the window closed: the program is ending
    std::unique_ptr<Probe> probe_;
    std::unique_ptr<ProbePool> readPool_;
    FolderListing folderListing_;
    PathIsFolder pathIsFolder_;
    // Listings of folders under way; the window's end hands nothing back.
    struct BriefWorks;
    std::shared_ptr<BriefWorks> briefWorks_;
    std::uint64_t briefWorkGeneration_ = 0;  // Clear drops what WaitBriefly hands back late
    struct PendingRead {
        std::int32_t taskId = 0;
        std::uint64_t batch = 0;
        int order = 0;  // in the batch, as the files were given
    };
    std::map<std::uint64_t, PendingRead> reading_;  // by the pool's id
    struct AddBatch {
        int open = 0;     // reads not yet done
        bool closed = false;  // the add itself is over
        int given = 0;
        std::vector<std::pair<int, QString>> refused;  // (order, line)
    };
    std::map<std::uint64_t, AddBatch> batches_;
    std::uint64_t currentBatch_ = 0;  // the add under way; 0 between adds
    int batchDepth_ = 0;
    std::uint64_t nextBatch_ = 1;
    std::map<std::string, MediaFacts> factsByPath_;
    bool commandStatesDue_ = false;  // OnTaskListPainted is queued
    TaskTreeModel* model_ = nullptr;
    QStringList hiddenLog_;
    QSet<QObject*> unavailable_;
    bool syncingSelection_ = false;
    // Desktop paths waiting for the run or a modal dialog to end.
    QByteArrayList desktopPaths_;
    bool desktopRetryPending_ = false;
    void AddPendingDesktopPaths();
    // Lets files be dropped on the list and on the empty-list picture.
    void AcceptDesktopDrops();
    // The help, when no browser on the desktop takes it.
    QTextBrowser* helpWindow_ = nullptr;
};

}  // namespace tessary
