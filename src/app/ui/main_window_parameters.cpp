/*
 * Links the window's three quick parameter boxes, the optional profile settings dialog, the
 * profile menu and the profile bar to the task that ParameterTarget picks from the list. Boxes are
 * filled from a TaskParameterView built by the free function tessary::ShowTaskParameters. Edits
 * come back through Video_sizeChange or SettingsBoxChanged into WriteParameterChange, which
 * collects the texts of both the window's boxes and the dialog before writing them into the
 * record. BusyFlag is the shared guard: while it is set, the change handlers write nothing, so
 * filling boxes or applying a profile does not echo back into the task. Choosing a menu entry
 * applies the profile to the selection and stores the click, the default profile and the recent
 * list in Settings.
 */
#include "app/ui/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include "app/ui/main_window_private.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "core/settings.h"
#include "profiles/quick_parameters.h"
#include "profiles/ui/parameter_boxes.h"
#include "profiles/ui/profile_bar.h"
#include "profiles/ui/profile_menu.h"
#include "profiles/ui/recent_profiles.h"

// The quick parameter boxes, the profile menu and bar, and the profile
// settings dialog's target.

namespace tessary {

void MainWindow::ShowDefaultProfile() {
    const std::int64_t stored = Settings().DefaultProfile();
    // A stored index from another catalogue falls back to the first profile.
    DefaultProfile = stored >= 0 && stored < catalogue_.size() ? static_cast<int>(stored) : 0;
    profile_bar->SetLook(TProfileBar::Look::Normal);
    const TFormat& profile = catalogue_.Profile(DefaultProfile);
    profile_bar->SetProfile(Q(profile.Name), profile.Category);
}

void MainWindow::ShowTaskParameters(TTree& task) {
    // Both commands are enabled here whatever the profile; EnableProfileSettings, called
    // afterwards by ApplyProfileToSelection and PROMENUClick, narrows them again.
    SetCommandEnabled(Button_set, true);
    SetCommandEnabled(profileSettingsAction, true);
    FillParameterBoxes(tessary::ShowTaskParameters(task, catalogue_, ParameterFill::Show));
}

void MainWindow::FillParameterBoxes(const TaskParameterView& view) {
    FillBox(Video_size, view.Video_size);
    FillBox(video_quality, view.video_quality);
    FillBox(audio_quality, view.audio_quality);
    if (profileSettingsDialog) profileSettingsDialog->ShowParameters(view);
}

void MainWindow::ClearParameterBoxes() {
    for (QComboBox* box : {Video_size, video_quality, audio_quality}) EmptyBox(box);
    if (profileSettingsDialog) profileSettingsDialog->ClearParameters();
    Button_set->setEnabled(false);
    profileSettingsAction->setEnabled(false);
}

void MainWindow::RefillParameterBoxes(TTree& task) {
    QComboBox* const quick[] = {Video_size, video_quality, audio_quality};
    std::vector<QString> before;
    // The texts from before the refill are kept so that only boxes whose text really changed write
    // back afterwards.
    for (QComboBox* box : quick) before.push_back(box->currentText());
    const TaskParameterView view = tessary::ShowTaskParameters(task, catalogue_, ParameterFill::Refill);
    const ParameterBox* contents[] = {&view.Video_size, &view.video_quality, &view.audio_quality};
    // Fill quietly, then let every box whose text changed write back, so the
    // task ends up with what the boxes show: the window's boxes first, then
    // the dialog's.
    for (std::size_t i = 0; i < std::size(quick); ++i) {
        // The blocker lasts one loop turn, so each box is silent only while it is being filled and
        // its change handler does not write half-filled state.
        const QSignalBlocker quiet(quick[i]);
        FillBox(quick[i], *contents[i]);
    }
    // The dialog reports which of its boxes changed, and those are written after the window's own
    // boxes.
    const std::vector<ParameterBoxId> changed =
        profileSettingsDialog ? profileSettingsDialog->RefillParameters(view) : std::vector<ParameterBoxId>{};
    for (std::size_t i = 0; i < std::size(quick); ++i) {
        // Text is compared, not the index, so a box refilled with new items but the same shown
        // text is left alone.
        if (quick[i]->currentText() != before[i]) Video_sizeChange(quick[i]);
    }
    for (ParameterBoxId id : changed) SettingsBoxChanged(id);
    model_->RefreshAll();
}

void MainWindow::Video_sizeChange(QComboBox* box) {
    if (BusyFlag) return;
    TaskNode* target = ParameterTarget(list_);
    if (!target) return;
    // Any box other than video_quality and audio_quality counts as Video_size.
    const ParameterBoxId id = box == video_quality   ? ParameterBoxId::video_quality
                              : box == audio_quality ? ParameterBoxId::audio_quality
                                                     : ParameterBoxId::Video_size;
    // The dialog's mirror keeps the same position.
    if (profileSettingsDialog) profileSettingsDialog->FollowQuickBox(id, box->currentIndex());
    WriteParameterChange(target->record, id);
}

void MainWindow::SettingsBoxChanged(ParameterBoxId box) {
    if (BusyFlag) return;
    TaskNode* target = ParameterTarget(list_);
    if (!target) return;
    // SettingsBoxChanged is the dialog's route; unlike Video_sizeChange it does not mirror
    // anything back.
    WriteParameterChange(target->record, box);
}

void MainWindow::MirrorQuickBox(ParameterBoxId quickBox, int index) {
    if (BusyFlag || !ParameterTarget(list_)) return;
    QComboBox* box = quickBox == ParameterBoxId::video_quality   ? video_quality
                     : quickBox == ParameterBoxId::audio_quality ? audio_quality
                                                                 : Video_size;
    // The two sides follow each other, so the index is set only when it differs, which ends the
    // back-and-forth after one step.
    if (box->currentIndex() != index) box->setCurrentIndex(index);
}

void MainWindow::WriteParameterChange(TTree& task, ParameterBoxId box) {
    ParameterTexts texts;
    texts.Video_size = BoxText(Video_size);
    texts.video_quality = BoxText(video_quality);
    texts.audio_quality = BoxText(audio_quality);
    // The dialog, when there is one, reads its own boxes into the same texts, so the write sees
    // the window's and the dialog's values together.
    if (profileSettingsDialog) profileSettingsDialog->ReadTexts(texts);
    tessary::Video_sizeChange(task, box, texts);
    model_->RefreshAll();
}

TTree* MainWindow::SettingsTarget() {
    TaskNode* target = ParameterTarget(list_);
    return target ? &target->record : nullptr;
}

void MainWindow::UserProfilesChanged(const std::vector<int>& renumbered) {
    // Every index the window and the settings hold follows its profile.
    for (TaskNode* row : list_.AllRows()) {
        TTree& record = row->record;
        if (record.ProfileIndex < 0) continue;
        // A task whose profile was pushed out of User.ini keeps its values
        // and its profile name, without a catalogue profile behind them.
        record.ProfileIndex = RenumberedIndex(record.ProfileIndex, renumbered);
    }
    const int defaultNow = RenumberedIndex(DefaultProfile, renumbered);
    // A negative result means the default profile no longer exists, and the default falls back to
    // profile 0.
    DefaultProfile = defaultNow >= 0 ? defaultNow : 0;
    Settings settings;
    // The stored indexes in Settings follow the same renumbering before the Recent and
    // user-defined submenus are rebuilt from them.
    RenumberStoredProfiles(settings, renumbered);
    RebuildRecentSubmenu(*PROMenu, catalogue_, settings);
    RebuildUserDefinedSubmenu(*PROMenu, catalogue_);
    model_->RefreshAll();
}

void MainWindow::EnableProfileSettings() {
    // A task without a profile (an audio-only file that a video profile
    // passed by) has no settings to show: the dialog would open empty.
    const TaskNode* target = ParameterTarget(list_);
    const bool hasProfile = target && catalogue_.IsValidIndex(target->record.ProfileIndex);
    SetCommandEnabled(Button_set, hasProfile);
    SetCommandEnabled(profileSettingsAction, hasProfile);
}

void MainWindow::Button_setClick() {
    if (!profileSettingsDialog || !SettingsTarget()) return;
    profileSettingsDialog->exec();
}

void MainWindow::OnProfileSettingsCommand() {
    if (Button_set->isEnabled()) Button_setClick();
}

int MainWindow::ApplyProfileToSelection(int k) {
    BusyFlag = true;
    // BusyFlag stays set when this returns; PROMENUClick clears it at its end, so the box handlers
    // stay silent while ShowTaskParameters refills the boxes for each row.
    if (!list_.FirstSelected()) return 0;
    std::vector<TaskNode*> applied;
    const int count = ApplyProfile(list_, catalogue_, k, [&](TaskNode& row) {
        ShowTaskParameters(row.record);
        applied.push_back(&row);
    });
    // The rows that got the profile are collected by the callback and refreshed once, together.
    model_->RefreshRows(applied);
    EnableProfileSettings();
    return count;
}

void MainWindow::PROMENUClick(QAction* entry) {
    MenuIdentifier id;
    // Entries whose identifier does not parse, or whose letter is 'R', are ignored.
    if (!entry || !ParseMenuIdentifier(TProfileMenu::Identifier(entry).toStdString(), &id) || id.letter == 'R') return;
    const int k = id.number;
    if (!list_.FirstSelected() || !catalogue_.IsValidIndex(k)) return;
    const int count = ApplyProfileToSelection(k);
    // A count of zero means no row took the profile: the bar, Settings and the default are left as
    // they were.
    if (count > 0) {
        profile_bar->SetLook(TProfileBar::Look::Normal);
        profile_bar->SetProfile(entry->text(), catalogue_.Profile(k).Category);
        Settings settings;
        auto* submenu = qobject_cast<QMenu*>(entry->parent());
        const QString root = submenu ? TProfileMenu::Identifier(submenu->menuAction()) : QString();
        settings.SetLastClickRoot(root.toStdString());
        // The entry's position in its submenu is stored; for example the third entry gives 2, and
        // an entry outside any submenu gives an empty root and -1.
        settings.SetLastClickSubitem(submenu ? submenu->actions().indexOf(entry) : -1);
        if (k != DefaultProfile) {
            DefaultProfile = k;
            settings.SetDefaultProfile(k);
            PushRecentProfile(settings, k);
            // The entry may belong to the Recent submenu: rebuild once the
            // menu has finished with it.
            QTimer::singleShot(0, this, [this] { RebuildRecentSubmenu(*PROMenu, catalogue_, Settings()); });
        }
    }
    taskListView->viewport()->update();
    EnableProfileSettings();
    BusyFlag = false;
}

void MainWindow::LoadLastClick() {
    Settings settings;
    PROMenu->state().lastClickRoot = Q(settings.LastClickRoot());
    const std::int64_t subitem = settings.LastClickSubitem();
    // A stored subitem outside -1 up to 99999 is read as -1.
    PROMenu->state().lastClickSubitem = subitem >= -1 && subitem < 100000 ? static_cast<int>(subitem) : -1;
}

void MainWindow::ShowProfileMenu(int dx, int dy) {
    LoadLastClick();
    // The offsets are relative to the profile bar's top-left corner, so a negative dy places the
    // menu above it.
    PROMenu->popup(profile_bar->mapToGlobal(QPoint(dx, dy)));
}

void MainWindow::OnAddProfileCommand() { OnChangeProfileCommand(); }

void MainWindow::OnChangeProfileCommand() {
    // The commands open the menu with autoOpen off; a mouse press on the bar opens it with
    // autoOpen on.
    PROMenu->state().autoOpen = false;
    ShowProfileMenu(200, -330);
}

void MainWindow::OnProfileClicked() {
    // The button's menu opens at the button, below it when there is room.
    PROMenu->state().autoOpen = false;
    LoadLastClick();
    PROMenu->popup(profileButton->mapToGlobal(QPoint(0, profileButton->height())));
}

void MainWindow::profile_barMouseEnter() { profile_bar->SetLook(TProfileBar::Look::Hover); }

void MainWindow::profile_barMouseLeave() { profile_bar->SetLook(TProfileBar::Look::Normal); }

void MainWindow::profile_barMouseDown(Qt::MouseButton button) {
    // The right button neither presses the bar nor opens the menu, and on release it leaves the
    // look alone.
    if (button == Qt::RightButton) return;
    profile_bar->SetLook(TProfileBar::Look::Pressed);
    PROMenu->state().autoOpen = true;
    ShowProfileMenu(200, -80);
}

void MainWindow::profile_barMouseUp(Qt::MouseButton button) {
    if (button == Qt::RightButton) return;
    profile_bar->SetLook(TProfileBar::Look::Normal);
}

}  // namespace tessary
