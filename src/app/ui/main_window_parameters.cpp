#include "app/ui/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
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

void TForm1::ShowDefaultProfile() {
    const std::int64_t stored = Settings().DefaultProfile();
    // A stored index from another catalogue falls back to the first profile.
    DefaultProfile = stored >= 0 && stored < catalogue_.size() ? static_cast<int>(stored) : 0;
    profile_bar->SetLook(TProfileBar::Look::Normal);
    const TFormat& profile = catalogue_.Profile(DefaultProfile);
    profile_bar->SetProfile(Q(profile.Name), profile.Category);
}

void TForm1::ShowTaskParameters(TTree& task) {
    SetCommandEnabled(Button_set, true);
    SetCommandEnabled(ProfileSettings1, true);
    const TaskParameterView view = tessary::ShowTaskParameters(task, catalogue_, ParameterFill::Show);
    FillBox(Video_size, view.Video_size);
    FillBox(video_quality, view.video_quality);
    FillBox(audio_quality, view.audio_quality);
    if (Form_seting) {
        FillBox(Form_seting->Video_size1, view.Video_size);
        FillBox(Form_seting->video_quality1, view.video_quality);
        FillBox(Form_seting->audio_quality1, view.audio_quality);
        FillBox(Form_seting->Video_FrameRate, view.Video_FrameRate);
        FillBox(Form_seting->Video_Encoder, view.Video_Encoder);
        FillBox(Form_seting->Audio_SampleRate, view.Audio_SampleRate);
        FillBox(Form_seting->Channels, view.Channels);
        FillBox(Form_seting->Audio_Encoder, view.Audio_Encoder);
    }
}

void TForm1::ClearParameterBoxes() {
    for (QComboBox* box : {Video_size, video_quality, audio_quality}) EmptyBox(box);
    if (Form_seting) {
        for (QComboBox* box : {Form_seting->Video_size1, Form_seting->video_quality1, Form_seting->Video_FrameRate,
                               Form_seting->Video_Encoder, Form_seting->audio_quality1, Form_seting->Audio_SampleRate,
                               Form_seting->Channels, Form_seting->Audio_Encoder}) {
            EmptyBox(box);
        }
    }
    Button_set->setEnabled(false);
    ProfileSettings1->setEnabled(false);
}

void TForm1::RefillParameterBoxes(TTree& task) {
    if (!Form_seting) return;
    // Boxes in the order their changes reach the task.
    QComboBox* const boxes[] = {Video_size,
                                video_quality,
                                audio_quality,
                                Form_seting->Video_FrameRate,
                                Form_seting->Video_Encoder,
                                Form_seting->Audio_SampleRate,
                                Form_seting->Channels,
                                Form_seting->Audio_Encoder};
    QComboBox* const mirrors[] = {Form_seting->Video_size1, Form_seting->video_quality1, Form_seting->audio_quality1};
    std::vector<QString> before;
    for (QComboBox* box : boxes) before.push_back(box->currentText());
    const TaskParameterView view = tessary::ShowTaskParameters(task, catalogue_, ParameterFill::Refill);
    const ParameterBox* contents[] = {&view.Video_size,      &view.video_quality,    &view.audio_quality,
                                      &view.Video_FrameRate, &view.Video_Encoder,    &view.Audio_SampleRate,
                                      &view.Channels,        &view.Audio_Encoder};
    // Fill quietly, then let every box whose text changed write back, so the
    // task ends up with what the boxes show.
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const QSignalBlocker quiet(boxes[i]);
        FillBox(boxes[i], *contents[i]);
    }
    for (std::size_t i = 0; i < std::size(mirrors); ++i) {
        const QSignalBlocker quiet(mirrors[i]);
        FillBox(mirrors[i], *contents[i]);
    }
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        if (boxes[i]->currentText() != before[i]) Video_sizeChange(boxes[i]);
    }
    model_->RefreshAll();
}

void TForm1::Video_sizeChange(QComboBox* box) {
    if (BusyFlag) return;
    TaskNode* target = ParameterTarget(list_);
    if (!target) return;
    ParameterBoxId id = ParameterBoxId::Video_size;
    QComboBox* mirror = nullptr;
    if (box == Video_size) id = ParameterBoxId::Video_size;
    else if (box == video_quality) id = ParameterBoxId::video_quality;
    else if (box == audio_quality) id = ParameterBoxId::audio_quality;
    if (Form_seting) {
        if (box == Video_size) mirror = Form_seting->Video_size1;
        else if (box == video_quality) mirror = Form_seting->video_quality1;
        else if (box == audio_quality) mirror = Form_seting->audio_quality1;
        else if (box == Form_seting->Video_size1) id = ParameterBoxId::Video_size1, mirror = Video_size;
        else if (box == Form_seting->video_quality1) id = ParameterBoxId::video_quality1, mirror = video_quality;
        else if (box == Form_seting->audio_quality1) id = ParameterBoxId::audio_quality1, mirror = audio_quality;
        else if (box == Form_seting->Video_FrameRate) id = ParameterBoxId::Video_FrameRate;
        else if (box == Form_seting->Video_Encoder) id = ParameterBoxId::Video_Encoder;
        else if (box == Form_seting->AspectRatio) id = ParameterBoxId::AspectRatio;
        else if (box == Form_seting->Audio_SampleRate) id = ParameterBoxId::Audio_SampleRate;
        else if (box == Form_seting->Channels) id = ParameterBoxId::Channels;
        else if (box == Form_seting->Audio_Encoder) id = ParameterBoxId::Audio_Encoder;
        else if (box == Form_seting->Audio_Volume) id = ParameterBoxId::Audio_Volume;
    }
    // Mirrored boxes keep one position; the selection raises the mirror's
    // own change only when its text changes, so the pair stops there.
    if (mirror && mirror->currentIndex() != box->currentIndex()) mirror->setCurrentIndex(box->currentIndex());
    ParameterTexts texts;
    texts.Video_size = BoxText(Video_size);
    texts.video_quality = BoxText(video_quality);
    texts.audio_quality = BoxText(audio_quality);
    if (Form_seting) {
        texts.Video_FrameRate = BoxText(Form_seting->Video_FrameRate);
        texts.Video_Encoder = BoxText(Form_seting->Video_Encoder);
        texts.AspectRatio = BoxText(Form_seting->AspectRatio);
        texts.Audio_SampleRate = BoxText(Form_seting->Audio_SampleRate);
        texts.Channels = BoxText(Form_seting->Channels);
        texts.Audio_Encoder = BoxText(Form_seting->Audio_Encoder);
        texts.Audio_Volume = BoxText(Form_seting->Audio_Volume);
    }
    tessary::Video_sizeChange(target->record, id, texts);
    model_->RefreshAll();
}

TTree* TForm1::SettingsTarget() {
    TaskNode* target = ParameterTarget(list_);
    return target ? &target->record : nullptr;
}

void TForm1::UserProfilesChanged() { RebuildUserDefinedSubmenu(*PROMenu, catalogue_); }

void TForm1::Button_setClick() {
    if (!Form_seting || !SettingsTarget()) return;
    Form_seting->exec();
}

void TForm1::ProfileSettings1Click() {
    if (Button_set->isEnabled()) Button_setClick();
}

int TForm1::ApplyProfileToSelection(int k) {
    BusyFlag = true;
    if (!list_.FirstSelected()) return 0;
    const int count = ApplyProfile(list_, catalogue_, k, [this](TaskNode& row) { ShowTaskParameters(row.record); });
    model_->RefreshAll();
    SetCommandEnabled(Button_set, true);
    SetCommandEnabled(ProfileSettings1, true);
    return count;
}

void TForm1::PROMENUClick(QAction* entry) {
    MenuIdentifier id;
    if (!entry || !ParseMenuIdentifier(TProfileMenu::Identifier(entry).toStdString(), &id) || id.letter == 'R') return;
    const int k = id.number;
    if (!list_.FirstSelected() || !catalogue_.IsValidIndex(k)) return;
    const int count = ApplyProfileToSelection(k);
    if (count > 0) {
        profile_bar->SetLook(TProfileBar::Look::Normal);
        profile_bar->SetProfile(entry->text(), catalogue_.Profile(k).Category);
        Settings settings;
        auto* submenu = qobject_cast<QMenu*>(entry->parent());
        const QString root = submenu ? TProfileMenu::Identifier(submenu->menuAction()) : QString();
        settings.SetLastClickRoot(root.toStdString());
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
    Tree1->viewport()->update();
    SetCommandEnabled(Button_set, true);
    SetCommandEnabled(ProfileSettings1, true);
    BusyFlag = false;
}

void TForm1::ShowProfileMenu(int dx, int dy) {
    Settings settings;
    PROMenu->state().lastClickRoot = Q(settings.LastClickRoot());
    const std::int64_t subitem = settings.LastClickSubitem();
    PROMenu->state().lastClickSubitem = subitem >= -1 && subitem < 100000 ? static_cast<int>(subitem) : -1;
    PROMenu->popup(profile_bar->mapToGlobal(QPoint(dx, dy)));
}

void TForm1::casdf1Click() { ChangeProfile1Click(); }

void TForm1::ChangeProfile1Click() {
    PROMenu->state().autoOpen = false;
    ShowProfileMenu(200, -330);
}

void TForm1::profile_barMouseEnter() { profile_bar->SetLook(TProfileBar::Look::Hover); }

void TForm1::profile_barMouseLeave() { profile_bar->SetLook(TProfileBar::Look::Normal); }

void TForm1::profile_barMouseDown(Qt::MouseButton button) {
    if (button == Qt::RightButton) return;
    profile_bar->SetLook(TProfileBar::Look::Pressed);
    PROMenu->state().autoOpen = true;
    ShowProfileMenu(200, -80);
}

void TForm1::profile_barMouseUp(Qt::MouseButton button) {
    if (button == Qt::RightButton) return;
    profile_bar->SetLook(TProfileBar::Look::Normal);
}

}  // namespace tessary
