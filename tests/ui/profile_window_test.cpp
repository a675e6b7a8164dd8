/*
 * Tests the profile menu and the settings around it: the catalogue laid out under four roots,
 * entry identifiers and heights, wheel scrolling, placement on the screen, the Recent slots and
 * last click kept in Settings, the quick boxes and the settings dialog writing into tasks, and
 * Save As writing User.ini. Entry finds a menu action by its identifier across the four roots,
 * Captions lists a submenu's texts, and ChooseProfile picks an entry as a click would. Most tests
 * read results back through a separate Settings object, so what they check is what was stored. One
 * test rebuilds the window on the same folder to show that the stored state is read back.
 */
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QScreen>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "core/settings.h"
#include "platform/ini_file.h"
#include "profiles/catalogue.h"
#include "profiles/ui/profile_bar.h"
#include "profiles/ui/profile_menu.h"
#include "profiles/ui/recent_profiles.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

// The entry of the profile menu with this identifier ("C1", "H3", "U5").
QAction* Entry(MainWindow& form, const QString& identifier) {
    // Roots 0 to 3 are cast to ProfileMenuRoot; a root without a submenu is skipped, and no match
    // anywhere gives null.
    for (int root = 0; root < 4; ++root) {
        TProfileMenu* submenu = ProfileSubmenu(*form.PROMenu, static_cast<ProfileMenuRoot>(root));
        if (!submenu) continue;
        for (QAction* entry : submenu->actions()) {
            // The first action with a matching identifier wins.
            if (TProfileMenu::Identifier(entry) == identifier) return entry;
        }
    }
    return nullptr;
}

QStringList Captions(TProfileMenu* submenu) {
    QStringList captions;
    for (QAction* entry : submenu->actions()) captions << entry->text();
    return captions;
}

void ChooseProfile(MainWindow& form, const QString& identifier) {
    QAction* entry = Entry(form, identifier);
    ASSERT_NE(entry, nullptr) << identifier.toStdString();
    form.PROMENUClick(entry);
    // Events are processed so that work queued by the click is done before the caller checks.
    QCoreApplication::processEvents();
}

TEST_F(WindowTest, MenuHoldsTheCatalogueByCategory) {
    TProfileMenu& menu = *form->PROMenu;
    // Four top-level entries with identifiers R0 to R3, each measured 130x25.
    ASSERT_EQ(menu.actions().size(), 4);
    const QStringList roots = {QStringLiteral("Recent"), QStringLiteral("Common Video"),
                               QStringLiteral("Common Audio"), QStringLiteral("User Defined")};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(menu.actions()[n]->text(), roots[n]);
        EXPECT_EQ(TProfileMenu::Identifier(menu.actions()[n]), QStringLiteral("R%1").arg(n));
        EXPECT_EQ(menu.MYMeasureItem(menu.actions()[n]), QSize(130, 25));
    }
    // The Recent submenu starts empty on a fresh settings folder.
    EXPECT_TRUE(ProfileSubmenu(menu, RootRecent)->actions().isEmpty());
    EXPECT_EQ(Captions(ProfileSubmenu(menu, RootVideo)),
              (QStringList{QStringLiteral("MP4 Video"), QStringLiteral("AVI Video"), QStringLiteral("Odd Video")}));
    EXPECT_EQ(Captions(ProfileSubmenu(menu, RootAudio)),
              (QStringList{QStringLiteral("MP3 Audio"), QStringLiteral("WAV & Audio")}));
    // Heights follow the description: 30 characters, none, 43 characters.
    TProfileMenu* video = ProfileSubmenu(menu, RootVideo);
    // Entry heights fit 27 px plus 17 px for each started block of 63 description characters: 30
    // characters give 44, none give 27.
    EXPECT_EQ(video->MYMeasureItem(Entry(*form, QStringLiteral("C0"))), QSize(380, 44));
    EXPECT_EQ(video->MYMeasureItem(Entry(*form, QStringLiteral("C1"))), QSize(380, 27));
    // The bar shows the default profile.
    EXPECT_EQ(form->profile_bar->caption(), QStringLiteral("MP4 Video"));
    // Category 1 is the second root, Common Video.
    EXPECT_EQ(form->profile_bar->category(), 1);
}

TEST(ProfileMenuScrolling, AMenuClosedWhileScrolledOpensWithItsEntriesInView) {
    TestApp();
    TProfileMenu menu(std::make_shared<ProfileMenuState>());
    // Sixty entries, more than the menu shows at once, so it has to scroll.
    for (int k = 0; k < 60; ++k) menu.AddProfileEntry('C', k, QStringLiteral("Profile %1").arg(k));
    const auto firstInView = [&menu] {
        const QRect first = menu.actionGeometry(menu.actions().first());
        // The first entry counts as in view when its top lies within the first 10 px of the menu.
        return first.top() >= 0 && first.top() < 10;
    };
    // Two rounds: the second popup must show the first entry again after the first round was
    // closed scrolled down.
    for (int round = 0; round < 2; ++round) {
        menu.popup(QPoint(10, 10));
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu.isVisible());
        EXPECT_TRUE(firstInView()) << round;
        // Scroll with the wheel down to the last entry, then Esc.
        for (int i = 0; i < 80; ++i) {
            const QPointF inside(menu.width() / 2.0, menu.height() / 2.0);
            // An angle delta of -120 is one wheel notch downward; 80 notches are sent to the
            // middle of the menu.
            QWheelEvent wheel(inside, menu.mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&menu, &wheel);
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(firstInView());
        QTest::keyClick(&menu, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(menu.isVisible());
    }
}

// The shipped catalogue's "Common Video" submenu is taller than a screen:
// wherever the menu is opened, the submenu stays on the screen and its
// last entry can be scrolled into view.
TEST(ProfileMenuScreen, TheLongVideoSubmenuStaysOnTheScreenAndScrollsToItsEnd) {
    TestApp();
    TempDir dir;
    Catalogue catalogue;
    // The shipped catalogue, with the user file placed in the temporary folder.
    ASSERT_TRUE(catalogue.Load(TESSARY_SOURCE_DIR "/data/format.dat", dir / "User.ini").ok());
    const Settings settings(dir / "Setup.ini");
    TProfileMenu root(std::make_shared<ProfileMenuState>());
    BuildProfileMenu(root, catalogue, settings);
    TProfileMenu* video = ProfileSubmenu(root, RootVideo);
    ASSERT_NE(video, nullptr);
    ASSERT_GE(video->actions().size(), 80);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // At 27 px per entry the submenu needs more height than the screen has; the test refuses to
    // run otherwise.
    ASSERT_LT(screen.height(), video->actions().size() * 27) << "the test needs a menu taller than the screen";

    // Top-left, bottom-left and bottom-right of the available area, each 5 px inside, and its
    // centre.
    const QPoint places[] = {screen.topLeft() + QPoint(5, 5), screen.bottomLeft() + QPoint(5, -5),
                             screen.bottomRight() + QPoint(-5, -5), screen.center()};
    for (const QPoint& at : places) {
        SCOPED_TRACE(at.x());
        SCOPED_TRACE(at.y());
        root.popup(at);
        QCoreApplication::processEvents();
        ASSERT_TRUE(root.isVisible());
        EXPECT_TRUE(screen.contains(root.geometry()));
        // Opened from the keyboard, as the pointer would after its delay.
        root.setActiveAction(root.actions()[RootVideo]);
        QTest::keyClick(&root, Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([&] { return video->isVisible(); }, 2000));
        QCoreApplication::processEvents();
        // The platform may draw a frame around the menu's window; the menu
        // itself lies on the screen.
        const QRect placed = video->geometry().marginsRemoved(video->windowHandle()->frameMargins());
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                             << placed.height() << " on " << screen.width() << "x"
                                             << screen.height();
        // The submenu still takes more than half the screen's height after being fitted onto it.
        EXPECT_GT(video->height(), screen.height() / 2);
        // The last entry comes into view by scrolling.
        QAction* last = video->actions().last();
        // Up to 200 notches, stopping as soon as the last entry's rectangle lies inside the
        // submenu.
        for (int i = 0; i < 200 && !video->rect().contains(video->actionGeometry(last)); ++i) {
            const QPointF inside(video->width() / 2.0, video->height() / 2.0);
            QWheelEvent wheel(inside, video->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(video, &wheel);
        }
        EXPECT_TRUE(video->rect().contains(video->actionGeometry(last)));
        // Both menus are closed so the next place opens them afresh.
        root.close();
        video->close();
        QCoreApplication::processEvents();
    }
}

TEST(ProfileMenuText, EntryHeightsAndIdentifiers) {
    // 1 to 63 characters give 44 and 64 to 126 give 61, one more 17 px line per started block of
    // 63.
    EXPECT_EQ(ProfileEntryHeight(""), 27);
    EXPECT_EQ(ProfileEntryHeight(std::string(1, 'x')), 44);
    EXPECT_EQ(ProfileEntryHeight(std::string(63, 'x')), 44);
    EXPECT_EQ(ProfileEntryHeight(std::string(64, 'x')), 61);
    EXPECT_EQ(ProfileEntryHeight(std::string(126, 'x')), 61);
    // Characters, not bytes.
    std::string accents;
    // Each two-byte sequence counts as one character, so these 126 bytes measure as 63 characters
    // and 44 px, not 61.
    for (int i = 0; i < 63; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(ProfileEntryHeight(accents), 44);
    // Every "&" is dropped, a doubled one too, leaving the two spaces around the single one.
    EXPECT_EQ(WithoutAmpersands("R&&B & Soul"), "RB  Soul");
    MenuIdentifier id;
    // A letter, then a number: "H12" gives letter H and number 12.
    EXPECT_TRUE(ParseMenuIdentifier("H12", &id));
    EXPECT_EQ(id.letter, 'H');
    EXPECT_EQ(id.number, 12);
    // Refused: an unknown letter, no digits, a sign, and a number too large to hold.
    EXPECT_FALSE(ParseMenuIdentifier("X1", &id));
    EXPECT_FALSE(ParseMenuIdentifier("C", &id));
    EXPECT_FALSE(ParseMenuIdentifier("C-1", &id));
    EXPECT_FALSE(ParseMenuIdentifier("C99999999999", &id));
}

TEST_F(WindowTest, RecentSlotsAfterChoosingABCDB) {
    AddFiles({Media().video});
    // With catalogue indices 0 MP4, 1 AVI, 2 Odd Video, 3 MP3 and 4 WAV, the pushes give 1; 2,1;
    // 3,2,1; 4,3,2,1; then 2 again goes to slot 1 and its old copy, shifted to slot 4, becomes -1,
    // leaving 2,4,3,-1,1.
    for (const char* id : {"C1", "C2", "C3", "C4", "C2"}) ChooseProfile(*form, QString::fromLatin1(id));
    Settings store;
    const std::int64_t expected[5] = {2, 4, 3, -1, 1};
    for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ(store.Recent(slot), expected[slot - 1]) << slot;
    // The last choice becomes the default, both in the store and on the form.
    EXPECT_EQ(store.DefaultProfile(), 2);
    EXPECT_EQ(form->DefaultProfile, 2);
    // The Recent menu skips the empty slot.
    EXPECT_EQ(Captions(ProfileSubmenu(*form->PROMenu, RootRecent)),
              (QStringList{QStringLiteral("Odd Video"), QStringLiteral("WAV & Audio"), QStringLiteral("MP3 Audio"),
                           QStringLiteral("AVI Video")}));
    // The Recent entries carry "H" identifiers and apply their profile.
    QAction* recentWav = ProfileSubmenu(*form->PROMenu, RootRecent)->actions()[1];
    // A Recent entry's number is the catalogue index it holds, 4 for WAV.
    EXPECT_EQ(TProfileMenu::Identifier(recentWav), QStringLiteral("H4"));
    form->PROMENUClick(recentWav);
    EXPECT_EQ(Roots()[0]->record.ProfileName, "WAV & Audio");
    // Choosing from Recent records root R0 and the entry's place in it, 1.
    EXPECT_EQ(store.LastClickRoot(), "R0");
    EXPECT_EQ(store.LastClickSubitem(), 1);
    // The bar's caption has no "&".
    EXPECT_EQ(form->profile_bar->caption(), QStringLiteral("WAV  Audio"));
    EXPECT_EQ(form->profile_bar->category(), 2);
}

TEST_F(WindowTest, ElevenChoicesDropTheFirst) {
    AddFiles({Media().video});
    Settings store;
    // Eleven choices alternating over the four other profiles still keep
    // each profile once.
    for (int i = 0; i < 11; ++i) ChooseProfile(*form, QStringLiteral("C%1").arg(1 + i % 4));
    std::vector<std::int64_t> values;
    for (int slot = 1; slot <= 10; ++slot) values.push_back(store.Recent(slot));
    EXPECT_EQ(std::count(values.begin(), values.end(), 3), 1);
    EXPECT_EQ(values[0], 3);
    // Pure slot rule: a profile pushed ten times later is gone.
    TempDir other;
    Settings fresh(other / "Setup.ini");
    // Eleven pushes of 100 to 110 into ten slots: 110 lands in slot 1, 101 in slot 10, and 100 is
    // gone.
    for (int k = 0; k < 11; ++k) PushRecentProfile(fresh, 100 + k);
    EXPECT_EQ(fresh.Recent(1), 110);
    EXPECT_EQ(fresh.Recent(10), 101);
}

TEST_F(WindowTest, LastClickAndTheDefaultProfile) {
    AddFiles({Media().video});
    Settings store;
    // Choosing the profile that already is the default writes "LastClick" only.
    ChooseProfile(*form, QStringLiteral("C0"));
    EXPECT_EQ(store.LastClickRoot(), "R1");
    EXPECT_EQ(store.LastClickSubitem(), 0);
    EXPECT_EQ(store.Recent(1), -1);
    EXPECT_TRUE(ProfileSubmenu(*form->PROMenu, RootRecent)->actions().isEmpty());
    ChooseProfile(*form, QStringLiteral("C2"));
    EXPECT_EQ(store.LastClickSubitem(), 2);
    // Showing the menu copies the stored last click into the menu's state.
    form->ShowProfileMenu(200, -330);
    EXPECT_EQ(form->PROMenu->state().lastClickRoot, QStringLiteral("R1"));
    EXPECT_EQ(form->PROMenu->state().lastClickSubitem, 2);
    form->PROMenu->hide();
}

TEST_F(WindowTest, ChoosingWithoutSelectionChangesNothing) {
    AddFiles({Media().video});
    form->SelectRows({});
    // With nothing selected the choice is dropped: the task, the bar and Setup.ini keep what they
    // had.
    ChooseProfile(*form, QStringLiteral("C1"));
    EXPECT_EQ(Roots()[0]->record.ProfileName, "MP4 Video");
    EXPECT_EQ(form->profile_bar->caption(), QStringLiteral("MP4 Video"));
    EXPECT_FALSE(programFolder.Read("Setup.ini").find("LastClick") != std::string::npos);
    EXPECT_FALSE(form->Button_set->isEnabled());
}

TEST_F(WindowTest, AnAudioFileThatAVideoProfilePassedByHasNoAdvancedSettings) {
    ASSERT_EQ(form->catalogue().Profile(kMp4).Name, "MP4 Video");
    AddFiles({Media().audio});
    // An audio-only file under the MP4 video default gets "---" and no advanced settings.
    EXPECT_EQ(Roots()[0]->record.ProfileName, "---");
    EXPECT_FALSE(form->Button_set->isEnabled());
    EXPECT_FALSE(form->profileSettingsAction->isEnabled());
    AddFiles({Media().video});
    // With the video file added the buttons are on; selecting the audio row again turns them off.
    EXPECT_TRUE(form->Button_set->isEnabled());
    EXPECT_TRUE(form->profileSettingsAction->isEnabled());
    form->SelectRows({Roots()[0]});
    EXPECT_FALSE(form->Button_set->isEnabled());
    EXPECT_FALSE(form->profileSettingsAction->isEnabled());
}

TEST_F(WindowTest, AVideoProfileForAudioOnlyFilesChangesNothingButAdvanced) {
    AddFiles({Media().audio});
    ChooseProfile(*form, QStringLiteral("C3"));  // MP3: the file takes it
    EXPECT_EQ(Roots()[0]->record.ProfileName, "MP3 Audio");
    Settings store;
    const std::string root = store.LastClickRoot();
    const auto subitem = store.LastClickSubitem();
    // The video profile is dropped for the audio-only file: its profile, the bar, the last click
    // and the default stay as MP3 left them, and the settings button stays on.
    ChooseProfile(*form, QStringLiteral("C1"));  // AVI: a video profile
    EXPECT_EQ(Roots()[0]->record.ProfileName, "MP3 Audio");
    EXPECT_EQ(form->profile_bar->caption(), QStringLiteral("MP3 Audio"));
    EXPECT_EQ(store.LastClickRoot(), root);
    EXPECT_EQ(store.LastClickSubitem(), subitem);
    EXPECT_EQ(store.DefaultProfile(), kMp3);
    EXPECT_TRUE(form->Button_set->isEnabled());
    EXPECT_TRUE(form->profileSettingsAction->isEnabled());
    // The audio profile emptied the video boxes.
    EXPECT_EQ(form->Video_size->count(), 0);
    EXPECT_EQ(form->video_quality->count(), 0);
    EXPECT_EQ(settings->Video_FrameRate->count(), 0);
    EXPECT_GT(form->audio_quality->count(), 0);
}

TEST_F(WindowTest, StoredIndicesOutsideTheCatalogueAreIgnored) {
    Settings store;
    // Stored values that name nothing: default 99, recent 50 and -7, and a last-click entry 40
    // past the video submenu's three entries.
    store.SetDefaultProfile(99);
    store.SetRecent(1, 50);
    store.SetRecent(2, 1);
    store.SetRecent(3, -7);
    store.SetLastClickRoot("R1");
    store.SetLastClickSubitem(40);
    Session otherSession;
    MainWindow other(otherSession);
    other.CheckLibraries = [] { return true; };
    ASSERT_TRUE(other.FormCreate());
    // The default falls back to 0, MP4, and of the recent slots only 1, AVI, is shown.
    EXPECT_EQ(other.DefaultProfile, 0);
    EXPECT_EQ(other.profile_bar->caption(), QStringLiteral("MP4 Video"));
    EXPECT_EQ(Captions(ProfileSubmenu(*other.PROMenu, RootRecent)), QStringList{QStringLiteral("AVI Video")});
    // Drawing the menu with a last-click position past its end highlights nothing.
    other.show();
    other.ShowProfileMenu(200, -80);
    QCoreApplication::processEvents();
    ProfileSubmenu(*other.PROMenu, RootVideo)->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    // grab paints the submenu with the out-of-range last click; the check is only that drawing
    // completes.
    ProfileSubmenu(*other.PROMenu, RootVideo)->grab();
    other.PROMenu->hide();
}

TEST_F(WindowTest, ProfileBarLooksAndAutoOpen) {
    form->profile_barMouseEnter();
    EXPECT_EQ(form->profile_bar->look(), TProfileBar::Look::Hover);
    // The right button keeps the hover look and does not open the menu.
    form->profile_barMouseDown(Qt::RightButton);
    EXPECT_EQ(form->profile_bar->look(), TProfileBar::Look::Hover);
    EXPECT_FALSE(form->PROMenu->isVisible());

    // R2 is the third root, Common Audio, whose submenu is expected to open by itself.
    Settings().SetLastClickRoot("R2");
    form->profile_barMouseDown(Qt::LeftButton);
    EXPECT_EQ(form->profile_bar->look(), TProfileBar::Look::Pressed);
    EXPECT_TRUE(form->PROMenu->isVisible());
    // Drawing the menu opens the submenu of the last used top-level entry.
    for (int i = 0; i < 5; ++i) {
        form->PROMenu->repaint();
        QCoreApplication::processEvents();
    }
    // Auto-opening happens while the menu is drawn and clears the flag.
    EXPECT_FALSE(form->PROMenu->state().autoOpen);
    EXPECT_TRUE(ProfileSubmenu(*form->PROMenu, RootAudio)->isVisible());
    form->profile_barMouseUp(Qt::LeftButton);
    // Releasing returns the bar to the normal look, and leaving keeps it normal once the menu is
    // hidden.
    EXPECT_EQ(form->profile_bar->look(), TProfileBar::Look::Normal);
    form->PROMenu->hide();
    form->profile_barMouseLeave();
    EXPECT_EQ(form->profile_bar->look(), TProfileBar::Look::Normal);
}

TEST_F(WindowTest, QuickBoxesWriteIntoTheFirstSelectedTask) {
    AddFiles({Media().video, Media().video2});
    auto rows = Roots();
    TTree& first = rows[0]->record;
    TTree& second = rows[1]->record;
    // Both selected: the boxes show nothing special, a change goes to the first.
    form->SelectRows({rows[0], rows[1]});
    // BusyFlag is set while the boxes are filled from the first task; the change below is then
    // made with both rows selected.
    form->BusyFlag = true;
    form->ShowTaskParameters(first);
    form->BusyFlag = false;
    Choose(form->video_quality, QStringLiteral("2000 kbps"));
    // 2000 kbps is stored as 2000000 bit/s on the first task only; the second keeps 1200000.
    EXPECT_EQ(first.VideoBitrate, 2000000);
    EXPECT_EQ(second.VideoBitrate, 1200000);
    EXPECT_EQ(settings->video_qualityMirror->currentText(), QStringLiteral("2000 kbps"));

    form->SelectRows({rows[0]});
    Choose(form->Video_size, QStringLiteral("Keep Original"));
    // Keep Original writes the source's own 64x48.
    EXPECT_EQ(first.Width, 64);
    EXPECT_EQ(first.Height, 48);
    EXPECT_EQ(settings->Video_sizeMirror->currentIndex(), form->Video_size->currentIndex());
    Choose(form->Video_size, QStringLiteral("320*240"));
    EXPECT_EQ(first.Width, 320);
    EXPECT_EQ(first.Height, 240);
    Choose(form->audio_quality, QStringLiteral("192 kbps"));
    EXPECT_EQ(first.AudioBitrate, 192000);
    // The mirror in the dialog writes through its main-window box.
    Choose(settings->video_qualityMirror, QStringLiteral("512 kbps"));
    EXPECT_EQ(first.VideoBitrate, 512000);
    EXPECT_EQ(form->video_quality->currentText(), QStringLiteral("512 kbps"));
    Choose(settings->Audio_Volume, QStringLiteral("200"));
    // Volume 200 is stored as 200; "Keep original volume" is stored as -1.
    EXPECT_EQ(first.AudioVolume, 200);
    Choose(settings->Audio_Volume, QStringLiteral("Keep original volume"));
    EXPECT_EQ(first.AudioVolume, -1);
    Choose(settings->Channels, QStringLiteral("1 Channel Mono"));
    EXPECT_EQ(first.Channels, 1);
    Choose(settings->Video_FrameRate, QStringLiteral("25 fps"));
    EXPECT_DOUBLE_EQ(first.FrameRate, 25.0);
    // A change also leaves the task Ready with its size estimate recomputed.
    EXPECT_EQ(first.Status, TaskStatus::Ready);
    EXPECT_EQ(first.EstimatedSizeText, EstimatedSizeText(first));

    // Selecting rows refills the boxes without writing into any task.
    const TTree before = first;
    form->SelectRows({rows[1]});
    form->SelectRows({rows[0]});
    EXPECT_EQ(first.VideoBitrate, before.VideoBitrate);
    EXPECT_EQ(first.Width, before.Width);
    EXPECT_EQ(first.AudioBitrate, before.AudioBitrate);
    EXPECT_EQ(form->video_quality->currentText(), QStringLiteral("512 kbps"));
    EXPECT_EQ(form->Video_size->currentText(), QStringLiteral("320*240"));
}

TEST_F(WindowTest, ResolutionNotInTheListShowsTheLastItem) {
    AddFiles({Media().video});
    ChooseProfile(*form, QStringLiteral("C2"));  // Odd Video: 100*100 is not in its list
    EXPECT_EQ(form->Video_size->currentText(), QStringLiteral("Keep Original"));
    // 100*100 is missing from Odd Video's list, so the box falls back to its last item while the
    // task keeps its width.
    EXPECT_EQ(Roots()[0]->record.Width, 100);  // showing does not write
    // No video encoder list: the single item "Default".
    EXPECT_EQ(settings->Video_Encoder->count(), 1);
    EXPECT_EQ(settings->Video_Encoder->itemText(0), QStringLiteral("Default"));
}

TEST_F(WindowTest, SettingsDialogDefaultAndCancel) {
    AddFiles({Media().video});
    TTree& task = Roots()[0]->record;
    settings->FormActivate();
    EXPECT_TRUE(settings->Button_saveas->isEnabled());
    Choose(form->video_quality, QStringLiteral("2000 kbps"));
    Choose(settings->Video_sizeMirror, QStringLiteral("320*240"));
    Choose(settings->Audio_Volume, QStringLiteral("150"));
    Choose(settings->AspectRatio, QStringLiteral("16:9"));
    EXPECT_EQ(task.VideoBitrate, 2000000);
    EXPECT_EQ(task.Width, 320);

    // Default restores the profile's values: 1200 kbps, 640x480, volume -1, aspect Auto, and a
    // recomputed size estimate.
    settings->Button_defaultClick();
    EXPECT_EQ(task.VideoBitrate, 1200000);
    EXPECT_EQ(task.Width, 640);
    EXPECT_EQ(task.Height, 480);
    EXPECT_EQ(task.EstimatedSizeText, EstimatedSizeText(task));
    EXPECT_EQ(task.AudioVolume, -1);
    EXPECT_EQ(task.AspectRatio, "Auto");
    EXPECT_EQ(form->video_quality->currentText(), QStringLiteral("1200 kbps"));

    // Cancel puts back what the task held at activation.
    Choose(settings->Video_sizeMirror, QStringLiteral("320*240"));
    // Activation takes the snapshot Cancel returns to; the 320*240 chosen before it is part of the
    // snapshot, as are the 128 kbps audio and volume -1.
    settings->FormActivate();
    Choose(settings->Video_sizeMirror, QStringLiteral("640*480"));
    Choose(settings->Audio_Volume, QStringLiteral("50"));
    Choose(settings->audio_qualityMirror, QStringLiteral("64 kbps"));
    EXPECT_EQ(task.AudioVolume, 50);
    settings->Button_cancelClick();
    EXPECT_EQ(task.Width, 320);
    EXPECT_EQ(task.Height, 240);
    EXPECT_EQ(task.AudioBitrate, 128000);
    EXPECT_EQ(task.AudioVolume, -1);
    EXPECT_EQ(settings->Audio_Volume->currentText(), QStringLiteral("Keep original volume"));
    EXPECT_EQ(form->Video_size->currentText(), QStringLiteral("320*240"));
}

TEST_F(WindowTest, SaveAsWritesUserIniAndTheUserDefinedMenu) {
    AddFiles({Media().video});
    TTree& task = Roots()[0]->record;
    settings->FormActivate();
    Choose(form->Video_size, QStringLiteral("320*240"));
    Choose(settings->Video_FrameRate, QStringLiteral("29.97 fps"));

    // The name dialog is driven by a timer queued on it before Save As opens it.
    const auto saveAs = [this](const QString& name) {
        QTimer::singleShot(0, saveProfile, [this, name] {
            EXPECT_EQ(saveProfile->windowTitle(), QStringLiteral("Save Profile As"));
            saveProfile->nameEdit->setText(name);
            saveProfile->Button_OK->click();
        });
        settings->Button_saveasClick();
    };
    // The name box starts with the task's profile name; Cancel saves nothing.
    QTimer::singleShot(0, saveProfile, [this] {
        EXPECT_EQ(saveProfile->nameEdit->text(), QStringLiteral("MP4 Video"));
        saveProfile->Button_cancel->click();
    });
    settings->Button_saveasClick();
    // Cancel in the name dialog leaves no User.ini.
    EXPECT_FALSE(std::filesystem::exists(programFolder / "User.ini"));

    saveAs(QStringLiteral("My small MP4"));
    IniFile user(programFolder / "User.ini");
    // The first save writes Save_1 with the base catalogue index, the name, category 3 and the
    // chosen width; Save_2 to Save_20 are written too, with Index -1.
    EXPECT_EQ(user.ReadInteger("Save_1", "Index", -1), kMp4);
    EXPECT_EQ(user.ReadString("Save_1", "Name", ""), "My small MP4");
    EXPECT_EQ(user.ReadInteger("Save_1", "categoryid", -1), 3);
    EXPECT_EQ(user.ReadInteger("Save_1", "Width", -1), 320);
    for (int n = 2; n <= 20; ++n) {
        EXPECT_TRUE(user.SectionExists("Save_" + std::to_string(n))) << n;
        EXPECT_EQ(user.ReadInteger("Save_" + std::to_string(n), "Index", 0), -1) << n;
    }
    saveAs(QStringLiteral("Second"));
    // A second save goes into Save_1 and moves the first down to Save_2, keeping its 29.97 fps.
    EXPECT_EQ(user.ReadString("Save_2", "Name", ""), "My small MP4");
    EXPECT_EQ(user.ReadString("Save_1", "Name", ""), "Second");
    EXPECT_DOUBLE_EQ(user.ReadFloat("Save_2", "Frame_Rate", -1), 29.97);

    TProfileMenu* userMenu = ProfileSubmenu(*form->PROMenu, RootUser);
    // The User Defined menu lists newest first, with U identifiers.
    ASSERT_EQ(userMenu->actions().size(), 2);
    EXPECT_EQ(userMenu->actions()[0]->text(), QStringLiteral("Second"));
    EXPECT_TRUE(TProfileMenu::Identifier(userMenu->actions()[0]).startsWith(QLatin1Char('U')));
    // The task keeps its profile; each entry applies the profile it names.
    EXPECT_EQ(task.ProfileName, "MP4 Video");
    // The second entry, the first save, applies its name and its 320 width.
    form->PROMENUClick(userMenu->actions()[1]);
    EXPECT_EQ(task.ProfileName, "My small MP4");
    EXPECT_EQ(task.Width, 320);
    // A user profile cannot be the base of another one.
    settings->FormActivate();
    // With a user profile as the task's profile, Save As is off.
    EXPECT_FALSE(settings->Button_saveas->isEnabled());
}

TEST_F(WindowTest, CancelUndoesEvenAfterTheDialogWasActivatedAgain) {
    AddFiles({Media().video});
    TTree& task = Roots()[0]->record;
    // Showing the dialog takes the snapshot; the later WindowActivate does not replace it, so
    // Cancel returns to 640.
    settings->show();  // opening takes the snapshot
    QCoreApplication::processEvents();
    Choose(settings->Video_sizeMirror, QStringLiteral("320*240"));
    ASSERT_EQ(task.Width, 320);
    // The user switches to another program and back.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(settings, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(settings, &activate);
    settings->Button_cancelClick();
    EXPECT_EQ(task.Width, 640);
    EXPECT_EQ(form->Video_size->currentText(), QStringLiteral("640*480"));
}

TEST_F(WindowTest, RecentNamesTheSameProfilesAfterARestart) {
    AddFiles({Media().video});
    settings->FormActivate();
    const auto saveAs = [this](const QString& name, const QString& size) {
        Choose(form->Video_size, size);
        QTimer::singleShot(0, saveProfile, [this, name] {
            saveProfile->nameEdit->setText(name);
            saveProfile->Button_OK->click();
        });
        settings->Button_saveasClick();
    };
    saveAs(QStringLiteral("Older mine"), QStringLiteral("320*240"));
    // Choosing AVI gives the next save a catalogue profile as its base, which Save As needs.
    ChooseProfile(*form, QStringLiteral("C1"));  // AVI, so the next save has a catalogue base
    saveAs(QStringLiteral("Newer mine"), QStringLiteral("320*240"));
    TProfileMenu* userMenu = ProfileSubmenu(*form->PROMenu, RootUser);
    ASSERT_EQ(Captions(userMenu), (QStringList{QStringLiteral("Newer mine"), QStringLiteral("Older mine")}));
    form->PROMENUClick(userMenu->actions()[1]);  // Older mine
    QCoreApplication::processEvents();
    form->PROMENUClick(ProfileSubmenu(*form->PROMenu, RootUser)->actions()[0]);  // Newer mine
    QCoreApplication::processEvents();
    // Recent lists newest first: the two user profiles, then AVI.
    const QStringList before = Captions(ProfileSubmenu(*form->PROMenu, RootRecent));
    ASSERT_EQ(before, (QStringList{QStringLiteral("Newer mine"), QStringLiteral("Older mine"),
                                   QStringLiteral("AVI Video")}));
    EXPECT_EQ(form->profile_bar->caption(), QStringLiteral("Newer mine"));

    // A new start of the program reads the same folder.
    form.reset();
    session = std::make_unique<Session>();
    form = std::make_unique<MainWindow>(*session);
    form->CheckLibraries = [] { return true; };
    ASSERT_TRUE(form->FormCreate());
    EXPECT_EQ(Captions(ProfileSubmenu(*form->PROMenu, RootRecent)), before);
    EXPECT_EQ(form->profile_bar->caption(), QStringLiteral("Newer mine"));
}

TEST_F(WindowTest, CancelAfterSaveAsReturnsToTheValuesAtItsClose) {
    AddFiles({Media().video});
    TTree& task = Roots()[0]->record;
    settings->FormActivate();
    Choose(form->Video_size, QStringLiteral("320*240"));
    QTimer::singleShot(0, saveProfile, [this] {
        saveProfile->nameEdit->setText(QStringLiteral("Kept"));
        saveProfile->Button_OK->click();
    });
    settings->Button_saveasClick();
    Choose(form->Video_size, QStringLiteral("640*480"));
    // Cancel after a completed Save As returns to the 320 width saved, not to the 640 from before
    // the dialog opened.
    settings->Button_cancelClick();
    EXPECT_EQ(task.Width, 320);
}

}  // namespace
}  // namespace tessary::testing

namespace tessary::testing {
namespace {

TEST_F(WindowTest, EntriesAreDrawnInTheirColours) {
    Settings store;
    // The stored last click is root R1, entry 1: AVI Video in the video submenu.
    store.SetLastClickRoot("R1");
    store.SetLastClickSubitem(1);
    form->ShowProfileMenu(200, -80);
    TProfileMenu* video = ProfileSubmenu(*form->PROMenu, RootVideo);
    video->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    // Entry 2 is made active, as if under the pointer.
    video->setActiveAction(video->actions()[2]);
    const QImage picture = video->grab().toImage();
    const auto colourAt = [&](int entry, int x) {
        const QRect area = video->actionGeometry(video->actions()[entry]);
        // Each colour is sampled 3 px above the entry's bottom edge.
        return QColor(picture.pixel(area.left() + x, area.top() + area.height() - 3));
    };
    // The last chosen entry, one under the pointer and a plain one.
    EXPECT_EQ(colourAt(1, 300), QColor(40, 118, 212));
    EXPECT_EQ(colourAt(2, 300), QColor(199, 211, 216));
    EXPECT_EQ(colourAt(0, 300), QColor(248, 248, 248));
    // The icon column keeps the menu's background.
    EXPECT_EQ(colourAt(1, 38), QColor(248, 248, 248));
    // Entry sizes as measured.
    EXPECT_EQ(video->actionGeometry(video->actions()[0]).height(), 44);
    EXPECT_EQ(video->actionGeometry(video->actions()[1]).height(), 27);
    EXPECT_GE(video->actionGeometry(video->actions()[0]).width(), 380);
    video->hide();
    form->PROMenu->hide();
}

}  // namespace
}  // namespace tessary::testing
