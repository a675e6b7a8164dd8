// The crop, effects and information dialogs opened from the main window on
// small generated clips.

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QTextLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>

#include "app/ui/app_start.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/ui/merge_dialog.h"
#include "convert/ui/progress_dialog.h"
#include "edit/ui/crop_dialog.h"
#include "edit/ui/effects_dialog.h"
#include "edit/ui/info_dialog.h"
#include "edit/ui/picture_box.h"
#include "media/media_fixtures.h"
#include "platform/media/probe.h"
#include "platform/ui/desktop.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

// Runs ffmpeg through the shell without reading standard input, printing only errors and
// overwriting the output. The output is quoted so names with spaces such as "one frame.mp4" work.
// A nonzero exit fails the test and shows the command. The fatal assertion leaves only Make, so
// the caller carries on and may meet a missing file.
void Make(const std::string& arguments, const fs::path& output) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " \"" + output.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Clips of this test program, each made when first asked for.
fs::path Clip(const char* name, const char* arguments) {
    // One folder for the whole test program: a static local made on the first call and kept until
    // the program ends, so every test shares the clips in it.
    static TempDir folder;
    const fs::path path = folder / name;
    // A file already there is reused whatever arguments come now, so each name must always be
    // paired with the same arguments.
    if (!fs::exists(path)) Make(arguments, path);
    return path;
}
// Each accessor passes a file name and ffmpeg arguments to Clip, so the first test that asks for a
// clip makes it and later ones reuse it.
struct ToolMedia {
    // 64x36, ten frames.
    fs::path wide() const { return Clip("wide.mp4", "-f lavfi -i testsrc2=size=64x36:rate=10 -t 1 -c:v mpeg4"); }
    // 64x48, a single frame.
    fs::path oneFrame() const {
        // -frames:v 1 writes exactly one picture.
        return Clip("one frame.mp4", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 1 -c:v mpeg4");
    }
    // 160x120 dark grey inside a white border 20 pixels wide, two seconds.
    fs::path framed() const {
        return Clip("framed.mp4", "-f lavfi -i color=c=0x404040:size=160x120:rate=10 -t 2 "
                                  "-vf drawbox=x=0:y=0:w=160:h=120:t=20:c=white -c:v mpeg4 -q:v 2");
    }
    // A phone held upright: 360x640, ten frames; its source pixels are finer
    // than the picture box's.
    fs::path portrait() const {
        return Clip("portrait.mp4", "-f lavfi -i testsrc2=size=360x640:rate=10 -t 1 -c:v mpeg4");
    }
    // PAL widescreen: 352x288 stored, pixels 16:11, shown 16:9.
    fs::path anamorphic() const {
        // setsar=16/11 marks the stored pixels as wider than tall: 352 × 16 / 11 = 512 shown
        // columns over 288 lines, which is 16:9.
        return Clip("anamorphic.mp4", "-f lavfi -i testsrc2=size=352x288:rate=10 -t 1 -vf setsar=16/11 -c:v mpeg4");
    }
    // A film with two sound tracks (the second in German, titled, with the
    // size statistics a muxer writes) and French subtitles: the container
    // states no bit rate of any stream.
    fs::path tracks() const {
        // A second static folder holds the subtitle input; it also lasts until the program ends.
        static TempDir folder;
        const fs::path subtitles = folder / "subs.srt";
        // Written again on every call, even when tracks.mkv already exists and the subtitles are
        // not read again.
        std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:00,800\nBonjour\n";
        // The inputs are mapped in order: the picture, a 48 kHz sound made stereo by -ac:a:0 2, a
        // 22050 Hz sound carrying the language, title and NUMBER_OF_BYTES tags, and the French
        // subtitles.
        return Clip("tracks.mkv", ("-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=f=440:sample_rate=48000 "
                                   "-f lavfi -i sine=f=880:sample_rate=22050 -i \"" + subtitles.string() + "\" -t 1 "
                                   "-map 0:v -map 1:a -map 2:a -map 3:s -c:v mpeg4 -c:a flac -ac:a:0 2 -c:s srt "
                                   "-metadata:s:a:1 language=ger -metadata:s:a:1 title=Kommentar "
                                   "-metadata:s:a:1 NUMBER_OF_BYTES=12000 -metadata:s:s:0 language=fre")
                                      .c_str());
    }
    // An elementary stream: no container duration.
    fs::path rawH264() const {
        // -f h264 writes a bare H.264 stream with no container around it.
        return Clip("raw.h264", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 1 -c:v libx264 -f h264");
    }
};
// ToolMedia holds no state; all caching lives in Clip's static folder, so a fresh value per call
// is enough.
ToolMedia Clips() { return {}; }

// Whether dialog is reading its file (the tools read on a thread of their own).
bool Reading(QDialog* dialog) {
    // The crop and effects dialogs are preview dialogs (both go to Tick below), while the
    // information dialog reports its own reading. Any other dialog counts as not reading, so
    // WhenShown then waits only for it to be visible.
    if (auto* preview = qobject_cast<TPreviewDialog*>(dialog)) return preview->Reading();
    if (auto* information = qobject_cast<InfoDialog*>(dialog)) return information->Reading();
    return false;
}

// Runs action once dialog shows with its file read (inside its modal loop);
// gives up after a few seconds, leaving *shown false.
std::shared_ptr<bool> WhenShown(QDialog* dialog, std::function<void()> action,
                                std::shared_ptr<bool> shown = std::make_shared<bool>(false), int tries = 0) {
    // Each try is a new single-shot timer 10 ms ahead, with dialog as its context, so the timer is
    // dropped if the dialog is deleted. The timer fires from whichever event loop is running,
    // which is the dialog's modal loop once it shows; this is why the action runs inside it. With
    // tries counting 0..300 there are at most 301 checks, about three seconds.
    QTimer::singleShot(10, dialog, [dialog, action, shown, tries] {
        // Once visible and read, the flag is set before action runs, so it is true even if the
        // action closes the dialog or fails an assertion.
        if (dialog->isVisible() && !Reading(dialog)) {
            *shown = true;
            action();
        } else if (tries < 300) {
            // The same shared flag goes to every retry, so the pointer the caller holds sees
            // whichever try succeeds.
            WhenShown(dialog, action, shown, tries + 1);
        }
    });
    // Returned before any try has run. The caller queues this first, then triggers the command
    // whose modal loop runs it, and reads *shown after that command returns. A dialog that never
    // shows leaves the flag false.
    return shown;
}

// One preview tick, waited for: it decodes on the dialog's reader.
void Tick(TPreviewDialog* dialog) {
    // Calling the timer's slot by hand starts one decode on the reader thread.
    // QTRY_VERIFY_WITH_TIMEOUT spins the event loop for up to ten seconds until the dialog reports
    // the decode done, so the shown frame is the new one afterwards.
    dialog->OnPreviewTimer();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->Reading(), 10000);
}

void Mouse(QWidget* widget, QEvent::Type type, QPointF point) {
    // The press and the moves carry the left button as held and the release carries none, as in a
    // real drag; the event's own button is left for all of them.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The global position comes from the widget's own mapping, so it agrees with the local point
    // wherever the dialog sits.
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers at once, so the widget has handled the event when Mouse returns.
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPointF from, QPointF to) {
    Mouse(widget, QEvent::MouseButtonPress, from);
    // A move to the midpoint comes before the end, so the widget sees motion while the button is
    // held. From (140, 110) to (-300, -300) the midpoint is (-80, -95).
    Mouse(widget, QEvent::MouseMove, (from + to) / 2);
    Mouse(widget, QEvent::MouseMove, to);
    Mouse(widget, QEvent::MouseButtonRelease, to);
}

PixelRect Edges(const CropDialog* crop) {
    // The four edit fields in PixelRect order: left, top, right, bottom.
    return {crop->leftEdit->value(), crop->topEdit->value(), crop->rightEdit->value(), crop->bottomEdit->value()};
}

std::vector<std::string> ChildCaptions(const TaskNode* node) {
    std::vector<std::string> captions;
    // Direct children only, in list order.
    for (const auto& child : node->children()) captions.push_back(child->record.Caption);
    return captions;
}

// Each test gets crop, effects and information dialogs on the main window, plus the data file that
// the effects tool needs.
class ToolWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directories(programFolder / "data");
        // Without data/oldfilm.dat in the program folder the effects dialog refuses to open (see
        // EffectsRefuseToOpenWithoutTheFilmClip), so each test starts with a copy from the
        // sources.
        fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / "oldfilm.dat", programFolder / "data" / "oldfilm.dat");
        // The dialogs are parented to the window, so they are deleted with it. AttachEditDialogs
        // makes the window's crop, effect and information commands open these objects.
        crop = new CropDialog(form.get());
        effect = new EffectsDialog(form->Effects(), form.get());
        info = new InfoDialog(form.get());
        form->AttachEditDialogs(crop, effect, info);
    }

    TaskNode* Add(const fs::path& file) {
        AddFiles({file});
        // Repaint lets the list and the tool buttons catch up with the new row before a test
        // checks them.
        Repaint();
        // The new file's task is taken to be the last root row.
        return Roots().back();
    }

    CropDialog* crop = nullptr;
    EffectsDialog* effect = nullptr;
    InfoDialog* info = nullptr;
};

// ---- Crop ----

TEST_F(ToolWindowTest, CropWithoutAStoredSelectionKeepsTheWholePictureAndOkWritesTheRows) {
    // Media().video is 64x48; with no stored crop, the edge fields span the whole picture.
    TaskNode* task = Add(Media().video);
    ASSERT_TRUE(form->Button_Crop->isEnabled());
    ASSERT_TRUE(form->cropAction->isEnabled());
    auto shown = WhenShown(crop, [&] {
        EXPECT_EQ(Edges(crop), (PixelRect{0, 0, 64, 48}));
        EXPECT_EQ(crop->edit_x->value(), 64);
        EXPECT_EQ(crop->edit_y->value(), 48);
        EXPECT_EQ(crop->rightEdit->maximum(), 64);
        EXPECT_EQ(crop->bottomEdit->maximum(), 48);
        EXPECT_TRUE(crop->previewTimer->isActive());
        // The whole picture is 0..279 by 0..209 in the box. CropScaleX = 64 / 279, about 0.229
        // source columns per box pixel, turns box x 279 back into column 64.
        EXPECT_EQ(crop->sourceBox->Selection(), (BoxRect{0, 0, 279, 209}));
        crop->Button_OK->click();
    });
    // The click runs the dialog's modal loop and returns only after OK, so the queued action has
    // run by then.
    form->Button_Crop->click();
    ASSERT_TRUE(*shown);
    // Closing the dialog stops its preview.
    EXPECT_FALSE(crop->previewTimer->isActive());
    const TTree& r = task->record;
    EXPECT_TRUE(r.HasCrop);
    // OK writes the source edges, the box edges and the view rectangle in box pixels, together
    // with the two scales.
    EXPECT_EQ((PixelRect{r.CropLeft, r.CropTop, r.CropRight, r.CropBottom}), (PixelRect{0, 0, 64, 48}));
    EXPECT_EQ((PixelRect{r.CropBoxLeft, r.CropBoxTop, r.CropBoxRight, r.CropBoxBottom}), (PixelRect{0, 0, 64, 48}));
    EXPECT_EQ((PixelRect{r.CropViewLeft, r.CropViewTop, r.CropViewRight, r.CropViewBottom}),
              (PixelRect{0, 0, 279, 209}));
    EXPECT_DOUBLE_EQ(r.CropScaleX, 64.0 / 279);
    EXPECT_DOUBLE_EQ(r.CropScaleY, 48.0 / 209);
    TaskNode* header = form->list().FindHeader(task, kHeaderCrop);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->checked);
    // One child row per edge, then one for the kept size, with the captions as the list shows
    // them.
    EXPECT_EQ(ChildCaptions(header), (std::vector<std::string>{"Left = 0", "Right   = 64", "Top = 0", "Bottom = 48",
                                                               "Cropped area size = 64 X 48"}));
    // The new crop header becomes the only selected row.
    EXPECT_EQ(form->list().Selected(), (std::vector<TaskNode*>{header}));

    // Again through the menu: the old header gives way to the new one.
    shown = WhenShown(crop, [&] { crop->Button_OK->click(); });
    form->cropAction->trigger();
    ASSERT_TRUE(*shown);
    int headers = 0;
    // Counts the crop headers among the task's children: a second OK leaves exactly one.
    for (const auto& child : task->children()) headers += child->record.Caption == kHeaderCrop;
    EXPECT_EQ(headers, 1);
}

TEST_F(ToolWindowTest, TypedEdgesArePushedApartAndCancelChangesNothing) {
    TaskNode* task = Add(Media().video);
    // A copy of the record, to compare with after Cancel.
    const TTree before = task->record;
    auto shown = WhenShown(crop, [&] {
        // With the preview off the timer stops, yet each edit still refreshes the result box (see
        // lastRefresh below).
        crop->PREVIEW_CHECK->setChecked(false);
        EXPECT_FALSE(crop->previewTimer->isActive());
        // 60 leaves only 4 columns to the right edge 64, under 10. The left edge ends at 44, 20
        // from the right edge, and the width field shows 64 − 44 = 20.
        crop->leftEdit->setValue(60);  // within 10 of the right edge 64
        EXPECT_EQ(Edges(crop), (PixelRect{44, 0, 64, 48}));
        EXPECT_EQ(crop->edit_x->value(), 20);
        // Back in box pixels: 44 / (64 / 279) ≈ 191.8.
        EXPECT_NEAR(crop->sourceBox->Selection().left, 44 / (64.0 / 279), 1e-9);
        // 50 is only 6 past the left edge 44, so the right edge stays 64. Top and bottom follow
        // the same rules. Top 40 is 8 above the bottom 48, so it becomes 48 − 20 = 28. Bottom 30
        // is only 2 below 28, so it stays 48.
        crop->rightEdit->setValue(50);  // within 10 of the left edge 44
        EXPECT_EQ(Edges(crop).right, 64);
        crop->topEdit->setValue(40);
        EXPECT_EQ(Edges(crop).top, 28);
        crop->bottomEdit->setValue(30);
        EXPECT_EQ(Edges(crop).bottom, 48);
        // 10 is 38 above the bottom, so nothing is pushed.
        crop->topEdit->setValue(10);  // far enough: kept
        EXPECT_EQ(Edges(crop), (PixelRect{44, 10, 64, 48}));
        EXPECT_EQ(crop->lastRefresh(), (PixelRect{44, 10, 64, 48}));
        // The result box shows the kept part.
        EXPECT_EQ(crop->Image->mapping().frameWidth, 20);
        // The result box holds the kept 64 − 44 = 20 columns and 48 − 10 = 38 lines.
        EXPECT_EQ(crop->Image->mapping().frameHeight, 38);
        crop->button_cancel->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
    // Cancel writes nothing: no crop flag, the old edges and view, and no header row.
    EXPECT_FALSE(task->record.HasCrop);
    EXPECT_EQ(task->record.CropRight, before.CropRight);
    EXPECT_EQ(task->record.CropViewRight, before.CropViewRight);
    EXPECT_EQ(form->list().FindHeader(task, kHeaderCrop), nullptr);
}

TEST_F(ToolWindowTest, TypedAndSteppedEdgesHoldWhileThePreviewPlays) {
    TaskNode* task = Add(Clips().portrait());
    auto shown = WhenShown(crop, [&] {
        ASSERT_TRUE(crop->PREVIEW_CHECK->isChecked());
        // Ticks by hand from here on.
        crop->previewTimer->start(1000000);
        // The timer was restarted with an interval of a thousand seconds, so it never fires by
        // itself and only these ticks move the preview on.
        const auto ticks = [&](int count) {
            for (int i = 0; i < count; ++i) Tick(crop);
        };
        QSpinBox* left = crop->leftEdit->spinBox();
        left->setFocus();
        left->selectAll();
        // Typed without Return, so it is text only. The ticks in between must leave the typed text
        // alone.
        QTest::keyClicks(left, QStringLiteral("100"));
        ticks(3);  // the preview goes on while the user types
        EXPECT_EQ(left->text(), QStringLiteral("100"));
        // Return commits 100: the edge, the last refresh and the width 360 − 100 = 260 all follow.
        QTest::keyClick(left, Qt::Key_Return);
        ticks(3);
        EXPECT_EQ(crop->leftEdit->value(), 100);
        EXPECT_EQ(crop->lastRefresh().left, 100);
        EXPECT_EQ(crop->edit_x->value(), 260);
        // The arrows move an edge by one source pixel, finer than the box.
        QTest::keyClick(left, Qt::Key_Up);
        ticks(2);
        EXPECT_EQ(crop->leftEdit->value(), 101);
        QSpinBox* bottom = crop->bottomEdit->spinBox();
        bottom->setFocus();
        // Down takes the bottom from 640 to 639, one line, and the height field follows.
        QTest::keyClick(bottom, Qt::Key_Down);
        ticks(2);
        EXPECT_EQ(Edges(crop), (PixelRect{101, 0, 360, 639}));
        EXPECT_EQ(crop->edit_y->value(), 639);
        crop->Button_OK->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
    const TTree& r = task->record;
    EXPECT_TRUE(r.HasCrop);
    EXPECT_EQ((PixelRect{r.CropLeft, r.CropTop, r.CropRight, r.CropBottom}), (PixelRect{101, 0, 360, 639}));
    EXPECT_EQ((PixelRect{r.CropBoxLeft, r.CropBoxTop, r.CropBoxRight, r.CropBoxBottom}),
              (PixelRect{101, 0, 360, 639}));

    // Moving the selection with the mouse takes the edges from it again.
    form->SelectRows({task});
    // The dialog reopens on the stored crop. The typed 50 then gives way to Default, which with
    // the preview off sets the whole 360x640 picture at once.
    shown = WhenShown(crop, [&] {
        crop->PREVIEW_CHECK->setChecked(false);
        crop->leftEdit->setValue(50);
        EXPECT_EQ(crop->leftEdit->value(), 50);
        crop->defaultButton->click();
        EXPECT_EQ(Edges(crop), (PixelRect{0, 0, 360, 640}));
        crop->button_cancel->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
}

TEST_F(ToolWindowTest, DraggingTheSelectionPastThePictureStopsAtItsEdges) {
    Add(Clips().wide());  // 64x36: black margins above and below the picture
    auto shown = WhenShown(crop, [&] {
        crop->PREVIEW_CHECK->setChecked(false);
        EXPECT_EQ(crop->sourceBox->mapping().picture, (PixelRect{0, 25, 280, 183}));
        crop->sourceBox->SetSelection({100, 80, 180, 140});
        // Takes the edges from the selection set by hand, as the other tests do after each
        // SetSelection.
        crop->SourceBoxResizing();
        // Moved far up and left: it stays inside the box; the edges at 0.
        Drag(crop->sourceBox, {140, 110}, {-300, -300});
        // Grabbed at its middle (140, 110) and thrown far up and left, the 80x60 selection keeps
        // its size and stops at the box's corner.
        EXPECT_EQ(crop->sourceBox->Selection(), (BoxRect{0, 0, 80, 60}));
        EXPECT_EQ(crop->leftEdit->value(), 0);
        EXPECT_EQ(crop->topEdit->value(), 0);
        // The bottom-right handle dragged far beyond: the frame's size.
        Drag(crop->sourceBox, {80, 60}, {900, 900});
        // (80, 60) is now the bottom-right corner. Dragged far out, it stops at the box's 280 by
        // 209, which gives the whole 64x36 frame.
        EXPECT_EQ(crop->sourceBox->Selection(), (BoxRect{0, 0, 280, 209}));
        EXPECT_EQ(Edges(crop), (PixelRect{0, 0, 64, 36}));
        EXPECT_EQ(crop->edit_x->value(), 64);
        EXPECT_EQ(crop->edit_y->value(), 36);
        // The left handle dragged right past the right edge stops short of it.
        Drag(crop->sourceBox, {0, 104.5}, {600, 104.5});
        // 104.5 is half of 209, the middle of the left side. Dragged to x 600, the left edge must
        // still end before the right one.
        EXPECT_LT(crop->sourceBox->Selection().left, crop->sourceBox->Selection().right);
        crop->button_cancel->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
}

TEST_F(ToolWindowTest, ACropOfNothingIsStoredWithoutSwitchingCroppingOn) {
    TaskNode* task = Add(Media().video);
    auto shown = WhenShown(crop, [&] {
        crop->PREVIEW_CHECK->setChecked(false);
        // Left and right are both at 100: a selection of zero width, so the width field shows 0.
        crop->sourceBox->SetSelection({100, 20, 100, 150});
        crop->SourceBoxResizing();
        EXPECT_EQ(crop->edit_x->value(), 0);
        crop->Button_OK->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
    // OK stores the view rectangle and equal left and right edges, but leaves HasCrop false and
    // adds no header.
    EXPECT_FALSE(task->record.HasCrop);
    EXPECT_EQ(task->record.CropLeft, task->record.CropRight);
    EXPECT_EQ(task->record.CropViewLeft, 100);
    EXPECT_EQ(task->record.CropViewBottom, 150);
    EXPECT_EQ(form->list().FindHeader(task, kHeaderCrop), nullptr);
}

TEST_F(ToolWindowTest, FilesWithoutTwoPicturesCloseTheCropDialogAtOnce) {
    // A one-picture clip and a sound file both close the crop dialog before it is visible. The
    // queued action never runs and the record stays as it was added.
    for (const fs::path& file : {Clips().oneFrame(), Media().audio}) {
        TaskNode* task = Add(file);
        auto shown = WhenShown(crop, [&] { crop->button_cancel->click(); });
        form->Button_CropClick();
        EXPECT_FALSE(*shown) << file;
        EXPECT_FALSE(crop->isVisible());
        EXPECT_FALSE(task->record.HasCrop);
        EXPECT_EQ(task->record.CropViewRight, 0);
        EXPECT_TRUE(task->children().empty());
    }
}

TEST_F(ToolWindowTest, ReopeningShowsTheStoredSelectionAndDefaultTakesTheWholePicture) {
    TaskNode* task = Add(Media().video);
    auto shown = WhenShown(crop, [&] {
        crop->PREVIEW_CHECK->setChecked(false);
        // Box to source, rounded to the nearest: 50 × 64 / 279 ≈ 11.5 → 11, 40 × 48 / 209 ≈ 9.2 →
        // 9, 200 × 64 / 279 ≈ 45.9 → 46, 150 × 48 / 209 ≈ 34.4 → 34.
        crop->sourceBox->SetSelection({50, 40, 200, 150});
        crop->SourceBoxResizing();
        crop->Button_OK->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
    ASSERT_TRUE(task->record.HasCrop);
    const PixelRect stored{task->record.CropLeft, task->record.CropTop, task->record.CropRight,
                           task->record.CropBottom};
    EXPECT_EQ(stored, (PixelRect{11, 9, 46, 34}));

    form->SelectRows({task});
    shown = WhenShown(crop, [&] {
        // Reopened, the box shows the stored view rectangle exactly and the fields show the stored
        // edges.
        EXPECT_EQ(crop->sourceBox->Selection(), (BoxRect{50, 40, 200, 150}));
        EXPECT_EQ(Edges(crop), stored);
        // "Default" with the preview off: the whole picture at once.
        ASSERT_FALSE(crop->PREVIEW_CHECK->isChecked());
        // The preview check is still off from the first opening, because it is the same dialog
        // object.
        crop->defaultButton->click();
        EXPECT_EQ(Edges(crop), (PixelRect{0, 0, 64, 48}));
        EXPECT_EQ(crop->edit_x->value(), 64);
        crop->button_cancel->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
    // Cancel after Default keeps the stored edges.
    EXPECT_EQ((PixelRect{task->record.CropLeft, task->record.CropTop, task->record.CropRight,
                         task->record.CropBottom}),
              stored);
}

TEST_F(ToolWindowTest, ThePreviewShowsEverySecondFrameAndStartsAgainAtTheEnd) {
    Add(Media().video2);  // 80x60, 20 frames
    std::vector<BgrBitmap> frames;
    {
        // Every picture of the file is decoded here, as the reference the shown frame is compared
        // with.
        Probe probe;
        ASSERT_TRUE(probe.Open(Media().video2.string()));
        while (probe.DecodeNextFrame()) {
            frames.emplace_back();
            ASSERT_TRUE(probe.CopyPicture(frames.back()));
        }
    }
    ASSERT_EQ(frames.size(), 20u);
    std::vector<int> shownIndices;
    auto shown = WhenShown(crop, [&] {
        // At the end the last decoded picture (19) stays while the file starts
    // again. Ticks by hand: the timer runs but never fires by itself.
        crop->previewTimer->start(1000000);
        for (int tick = 0; tick < 12; ++tick) {
            Tick(crop);
            int index = -1;
            // The index of the reference picture equal to the shown frame: -1 when none matches,
            // and the last equal one if several do.
            for (std::size_t i = 0; i < frames.size(); ++i) {
                if (frames[i] == crop->shownFrame()) index = static_cast<int>(i);
            }
            shownIndices.push_back(index);
        }
        crop->button_cancel->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
    // Two pictures per tick, 2 through 18. Then the last picture, 19, stays while the file
    // restarts, and the count goes on at 1 and 3.
    EXPECT_EQ(shownIndices, (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 19, 1, 3}));
}

// ---- Effects ----

// Whether every character of text has a glyph in font or in a font the text
// falls back to (a missing one is drawn as a box: glyph 0).
bool DrawsEveryCharacter(const QString& text, const QFont& font) {
    // Lays the text out as a line so that QTextLayout picks the fonts, fallbacks included, and
    // produces the glyph runs.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) return false;
            ++glyphs;
        }
    }
    // Text that gives no glyphs, such as empty text, fails too.
    return glyphs > 0;
}

TEST_F(ToolWindowTest, EffectCaptionsDrawEveryCharacterWithTheFontsThatShip) {
    // As the program does at its start, from the fonts it ships.
    ASSERT_GE(LoadProgramFonts(QStringLiteral(TESSARY_SOURCE_DIR "/data/fonts")), 1);
    // LoadProgramFonts must load at least one font from the sources' data/fonts folder. Then every
    // caption label must end with the character 0xFF1A and draw completely, and every tab caption
    // must draw in the tab bar's font.
    for (QLabel* label : effect->labels) {
        EXPECT_TRUE(label->text().endsWith(QChar(0xFF1A))) << label->text().toStdString();
        EXPECT_TRUE(DrawsEveryCharacter(label->text(), label->font())) << label->text().toStdString();
    }
    for (int tab = 0; tab < effect->effectTabs->count(); ++tab) {
        EXPECT_TRUE(DrawsEveryCharacter(effect->effectTabs->tabText(tab), effect->effectTabs->font()));
    }
}

TEST_F(ToolWindowTest, EffectsOkWithEveryValueZeroAddsAHeaderWithoutRows) {
    TaskNode* task = Add(Media().video);
    ASSERT_TRUE(form->button_effect->isEnabled());
    auto shown = WhenShown(effect, [&] {
        // Twelve tabs with the first one current. Tab 8 is Old Film, and the mosaic slider stops
        // at 30.
        EXPECT_EQ(effect->effectTabs->count(), 12);
        EXPECT_EQ(effect->effectTabs->currentIndex(), 0);
        EXPECT_EQ(effect->effectTabs->tabText(8), "Old Film");
        EXPECT_EQ(effect->labels[0]->text(), QString::fromUtf8("Brightness\xEF\xBC\x9A"));
        EXPECT_EQ(effect->findChild<QSlider*>("mosaicSlider")->maximum(), 30);
        // The default region is the whole box, 0..280 by 0..209, so wholeFrame is true.
        EXPECT_EQ(effect->sourceBox->Selection(), (BoxRect{0, 0, 280, 209}));
        EXPECT_TRUE(effect->wholeFrame());
        effect->Button_OK->click();
    });
    form->button_effect->click();
    ASSERT_TRUE(*shown);
    const TTree& r = task->record;
    EXPECT_TRUE(r.HasEffect);
    EXPECT_TRUE(r.EffectWholeFrame);
    // OK stores the region as the whole 64x48 frame and the view as the whole box. The scale is 64
    // / 279 although the view's right edge is 280.
    EXPECT_EQ((PixelRect{r.EffectLeft, r.EffectTop, r.EffectRight, r.EffectBottom}), (PixelRect{0, 0, 64, 48}));
    EXPECT_EQ((PixelRect{r.EffectViewLeft, r.EffectViewTop, r.EffectViewRight, r.EffectViewBottom}),
              (PixelRect{0, 0, 280, 209}));
    EXPECT_DOUBLE_EQ(r.EffectScaleX, 64.0 / 279);
    TaskNode* header = form->list().FindHeader(task, kHeaderEffect);
    ASSERT_NE(header, nullptr);
    // With every value zero, the effect header is added with no child rows and no message is
    // shown.
    EXPECT_TRUE(header->children().empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ToolWindowTest, EffectRowsFollowTheTabsAndOldFilmRebuildsTheScratchLines) {
    TaskNode* task = Add(Media().video);
    auto shown = WhenShown(effect, [&] {
        effect->PREVIEW_CHECK->setChecked(false);
        QSlider* oldFilm = effect->findChild<QSlider*>("oldFilmSlider");
        // The scratch lines are rebuilt from the old film value at once: 12 gives 3, 0 gives 1 and
        // 5 gives 2.
        oldFilm->setValue(12);
        EXPECT_EQ(form->Effects().ScratchLines().size(), 3u);
        oldFilm->setValue(0);
        EXPECT_EQ(form->Effects().ScratchLines().size(), 1u);
        oldFilm->setValue(5);
        EXPECT_EQ(form->Effects().ScratchLines().size(), 2u);
        EXPECT_EQ(effect->findChild<QSpinBox*>("oldFilmField")->value(), 5);
        // A typed number moves its slider.
        effect->findChild<QSpinBox*>("brightnessField")->setValue(20);
        EXPECT_EQ(effect->findChild<QSlider*>("brightnessSlider")->value(), 20);
        // Beyond the slider's range: the field shows what the slider took.
        effect->findChild<QSpinBox*>("mosaicField")->setValue(100);
        // 100 is beyond the slider's maximum of 30, so the slider takes 30 and the field is set
        // back to it.
        EXPECT_EQ(effect->findChild<QSlider*>("mosaicSlider")->value(), 30);
        EXPECT_EQ(effect->findChild<QSpinBox*>("mosaicField")->value(), 30);
        // A tab's Restore sets its own slider back to 0.
        effect->findChild<QPushButton*>("mosaicRestoreButton")->click();  // that tab's "Restore"
        EXPECT_EQ(effect->findChild<QSlider*>("mosaicSlider")->value(), 0);
        effect->Button_OK->click();
    });
    form->effectsAction->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(task->record.Brightness, 20);
    EXPECT_EQ(task->record.OldFilm, 5);
    EXPECT_EQ(task->record.Mosaic, 0);
    TaskNode* header = form->list().FindHeader(task, kHeaderEffect);
    ASSERT_NE(header, nullptr);
    // Rows appear only for nonzero values, brightness before old film; mosaic at 0 gets none.
    EXPECT_EQ(ChildCaptions(header), (std::vector<std::string>{"Brightness = 20", "Old Film = 5"}));
    EXPECT_EQ(form->Effects().film(), nullptr);  // the film clip is closed again
}

TEST_F(ToolWindowTest, TheRegionDecidesTheWholePictureFlagAndTheRefreshTouchesOnlyIt) {
    TaskNode* task = Add(Media().video);
    auto shown = WhenShown(effect, [&] {
        effect->PREVIEW_CHECK->setChecked(false);
        // Source columns 0..32 (half the picture), every line.
        effect->sourceBox->SetSelection({0, 0, 139.5, 209});
        // 139.5 × 64 / 279 = 32 exactly, so the region is columns 0..32.
        effect->SourceBoxResizing();
        // Brightness 255 turns the region white.
        effect->findChild<QSlider*>("brightnessSlider")->setValue(255);
        EXPECT_EQ(effect->lastRegion(), (PixelRect{0, 0, 32, 48}));
        EXPECT_FALSE(effect->wholeFrame());
        // currentFrame is the decoded picture and shownFrame the refreshed one, both 64x48 and
        // three bytes a pixel.
        const BgrBitmap& before = effect->currentFrame();
        const BgrBitmap& after = effect->shownFrame();
        ASSERT_EQ(after.width(), 64);
        int whiteInside = 0;
        int changedOutside = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Three bytes a pixel, counted from the start of line y.
                const std::uint8_t* a = after.Line(y) + 3 * x;
                const std::uint8_t* b = before.Line(y) + 3 * x;
                // Left of column 32 every pixel must be white; from column 32 on, every byte must
                // equal the decoded picture.
                if (x < 32) whiteInside += a[0] == 255 && a[1] == 255 && a[2] == 255;
                else changedOutside += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            }
        }
        EXPECT_EQ(whiteInside, 32 * 48);
        EXPECT_EQ(changedOutside, 0);
        // Dragged beyond the picture: clamped to it, and the whole picture again.
        Drag(effect->sourceBox, {70, 100}, {-500, -500});
        // The first drag finds the selection already at 0,0, so it stays there. This one takes its
        // bottom-right corner far beyond the box, making the whole box the selection again.
        Drag(effect->sourceBox, {139.5, 209}, {900, 900});
        EXPECT_EQ(effect->lastRegion(), (PixelRect{0, 0, 64, 48}));
        EXPECT_TRUE(effect->wholeFrame());
        // A region inside the picture, stored on OK.
        effect->sourceBox->SetSelection({10, 10, 200, 150});
        effect->SourceBoxResizing();
        effect->Button_OK->click();
    });
    form->button_effectClick();
    ASSERT_TRUE(*shown);
    // The stored region is not the whole frame.
    EXPECT_FALSE(task->record.EffectWholeFrame);
    EXPECT_EQ((PixelRect{task->record.EffectViewLeft, task->record.EffectViewTop, task->record.EffectViewRight,
                         task->record.EffectViewBottom}),
              (PixelRect{10, 10, 200, 150}));

    // Reopened: the stored region's selection; "Restore" takes the whole box.
    form->SelectRows({task});
    // Reopened: the stored selection and the stored brightness are back.
    shown = WhenShown(effect, [&] {
        EXPECT_EQ(effect->sourceBox->Selection(), (BoxRect{10, 10, 200, 150}));
        EXPECT_EQ(effect->findChild<QSlider*>("brightnessSlider")->value(), 255);
        // Restoring the region gives the whole box and a whole region. Default then zeroes every
        // slider. Cancel drops both, so the record keeps brightness 255 and the view's right edge
        // at 200.
        effect->restoreRegionButton->click();
        EXPECT_EQ(effect->sourceBox->Selection(), (BoxRect{0, 0, 280, 209}));
        EXPECT_TRUE(effect->wholeFrame());
        effect->defaultButton->click();  // "Default"
        for (QSlider* slider : effect->sliders) EXPECT_EQ(slider->value(), 0);
        effect->button_cancel->click();
    });
    form->button_effectClick();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(task->record.Brightness, 255);
    EXPECT_EQ(task->record.EffectViewRight, 200);
}

TEST_F(ToolWindowTest, EffectsCancelLeavesTheTaskAndTheListAlone) {
    TaskNode* task = Add(Media().video);
    const TTree before = task->record;
    auto shown = WhenShown(effect, [&] {
        effect->sourceBox->SetSelection({20, 20, 100, 100});
        effect->SourceBoxResizing();
        // Every slider is set to half its maximum over a smaller region, and all of it is dropped
        // by Cancel.
        for (QSlider* slider : effect->sliders) slider->setValue(slider->maximum() / 2);
        effect->button_cancel->click();
    });
    form->button_effectClick();
    ASSERT_TRUE(*shown);
    EXPECT_FALSE(task->record.HasEffect);
    EXPECT_EQ(task->record.Brightness, before.Brightness);
    EXPECT_EQ(task->record.Blue, before.Blue);
    EXPECT_EQ(task->record.EffectViewRight, before.EffectViewRight);
    EXPECT_EQ(task->record.EffectRight, before.EffectRight);
    // No header row either.
    EXPECT_TRUE(task->children().empty());
}

TEST_F(ToolWindowTest, EffectsRefuseToOpenWithoutTheFilmClip) {
    TaskNode* task = Add(Media().video);
    // Removes the file that SetUp copied; the effect command then shows one warning instead of the
    // dialog.
    fs::remove(programFolder / "data" / "oldfilm.dat");
    auto shown = WhenShown(effect, [&] { effect->button_cancel->click(); });
    form->button_effectClick();
    EXPECT_FALSE(*shown);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(messages.shown[0].text, "Can not find required files, please reinstall!");
    EXPECT_FALSE(task->record.HasEffect);
}

// Pictures of the sizes phones and video sites make (standing up through
// the display rotation, 240p, odd sizes) in the crop and effects previews:
// each preview runs a few pictures with every effect on.
TEST_F(ToolWindowTest, PhoneAndWebVideoSizesPreviewInCropAndEffects) {
    const fs::path lying =
        Clip("lying 640x360.mp4", "-f lavfi -i testsrc=size=640x360:rate=10 -t 1 -c:v mpeg4");
    // Same folder as Clip's, since the path is derived from lying's.
    const fs::path standing = fs::path(lying).replace_filename("standing 360x640.mp4");
    if (!fs::exists(standing)) {
        // Made only when missing, like the clips Clip makes.
        ASSERT_TRUE(media_test::MakeRotatedCopy(lying, standing, 90));
    }
    const std::vector<fs::path> clips = {
        standing, Clip("web 426x240.mp4", "-f lavfi -i testsrc=size=426x240:rate=10 -t 1 -c:v mpeg4"),
        Clip("phone 202x360.mp4", "-f lavfi -i testsrc=size=202x360:rate=10 -t 1 -c:v mpeg4"),
        Clip("odd 201x359.mp4", "-f lavfi -i testsrc=size=201x359:rate=10 -t 1 -c:v mpeg4")};
    for (const fs::path& clip : clips) {
        SCOPED_TRACE(clip.filename().string());
        Add(clip);
        // Only the new row is selected, so the tools open on this clip and not on an earlier one.
        form->list().SelectOnly(Roots().back());
        auto cropShown = WhenShown(crop, [&] {
            crop->previewTimer->start(1000000);
            // Four ticks by hand, each one waited for; after them some picture must be shown.
            for (int tick = 0; tick < 4; ++tick) Tick(crop);
            EXPECT_FALSE(crop->shownFrame().empty());
            // An edge is changed while the preview holds a picture, then the dialog is cancelled.
            crop->leftEdit->setValue(crop->leftEdit->maximum() / 3);
            crop->button_cancel->click();
        });
        form->Button_CropClick();
        EXPECT_TRUE(*cropShown);
        auto effectShown = WhenShown(effect, [&] {
            // Every effect is on at half strength before the preview runs.
            for (QSlider* slider : effect->sliders) slider->setValue(slider->maximum() / 2);
            effect->previewTimer->start(1000000);
            for (int tick = 0; tick < 4; ++tick) Tick(effect);
            EXPECT_FALSE(effect->shownFrame().empty());
            effect->button_cancel->click();
        });
        form->button_effectClick();
        EXPECT_TRUE(*effectShown);
    }
}

TEST_F(ToolWindowTest, ToolCommandsFollowTheTaskList) {
    // With only a sound task, crop and effect are off and information is on.
    Add(Media().audio);
    EXPECT_FALSE(form->Button_Crop->isEnabled());
    EXPECT_FALSE(form->button_effect->isEnabled());
    EXPECT_TRUE(form->informationAction->isEnabled());
    // The menu entry does nothing while the button is disabled.
    auto shown = WhenShown(effect, [&] { effect->button_cancel->click(); });
    // Calling the command handler directly while the button is off must not open the dialog.
    form->OnEffectsCommand();
    EXPECT_FALSE(*shown);
    // Adding a video task turns both tools on.
    Add(Media().video);
    EXPECT_TRUE(form->Button_Crop->isEnabled());
    EXPECT_TRUE(form->button_effect->isEnabled());
}

// A PAL widescreen clip (16:11 pixels) shows at its displayed shape in both
// boxes, while the edges stay in stored pixels.
TEST_F(ToolWindowTest, NonSquarePixelsShowAtTheirDisplayedShape) {
    Add(Clips().anamorphic());
    // 352 × 16 / 11 = 512 shown columns over 288 lines: 512 / 288 ≈ 1.78.
    const double shown = 352.0 * 16.0 / 11.0 / 288.0;  // 16:9
    auto shape = [](const PixelRect& r) { return static_cast<double>(r.width()) / r.height(); };
    auto cropShown = WhenShown(crop, [&] {
        crop->PREVIEW_CHECK->setChecked(false);
        for (const TPictureBox* box : {crop->sourceBox, crop->Image}) {
            // Both boxes draw the picture at the shown shape, within 2%, while their frames keep
            // the 352 stored columns.
            EXPECT_NEAR(shape(box->mapping().picture), shown, shown * 0.02) << box->objectName().toStdString();
            EXPECT_EQ(box->mapping().frameWidth, 352);
        }
        // The whole box selected is the whole stored picture.
        crop->sourceBox->SetSelection(crop->sourceBox->mapping().WholeBox());
        // Selecting the whole box gives the whole stored 352x288 picture, not 512 columns.
        crop->SourceBoxResizing();
        EXPECT_EQ(Edges(crop), (PixelRect{0, 0, 352, 288}));
        crop->button_cancel->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*cropShown);
    auto effectShown = WhenShown(effect, [&] {
        effect->PREVIEW_CHECK->setChecked(false);
        EXPECT_NEAR(shape(effect->sourceBox->mapping().picture), shown, shown * 0.02);
        effect->button_cancel->click();
    });
    form->button_effectClick();
    ASSERT_TRUE(*effectShown);
}

// A merge group takes effects (its join carries them) from the Effect
// button and the row menu alike; it previews its first member.
TEST_F(ToolWindowTest, AMergeGroupTakesEffectsFromTheButtonAndTheRowMenuAlike) {
    Add(Clips().wide());
    Add(Clips().framed());
    // Queued before the merge button opens its modal dialog, this runs inside it: both ungrouped
    // clips go into one group, then OK.
    QTimer::singleShot(0, [&] {
        MergeDialog& dialog = *form->mergeDialog;
        dialog.ungroupedList->item(0)->setSelected(true);
        dialog.ungroupedList->item(1)->setSelected(true);
        dialog.button_merge->click();
        dialog.Button_OK->click();
    });
    form->button_merge->click();
    // The two tasks become one root, the merge group.
    ASSERT_EQ(Roots().size(), 1u);
    TaskNode* group = Roots()[0];
    ASSERT_TRUE(group->record.IsMergeGroup);
    form->SelectRows({group});
    Repaint();
    EXPECT_TRUE(form->button_effect->isEnabled());
    EXPECT_TRUE(form->effectsAction->isEnabled());
    // A group takes effects but not a crop, both from the buttons and from the row menu.
    EXPECT_FALSE(form->Button_Crop->isEnabled());
    // Opens the row menu at the middle of the group's row, so its entries reflect that row.
    form->ShowTaskListMenu(form->taskListView->visualRect(form->model()->IndexOf(group)).center());
    EXPECT_TRUE(form->addEffectEntry->isEnabled());
    EXPECT_FALSE(form->addCropEntry->isEnabled());
    // Hidden again so it does not stay open for the rest of the test.
    form->taskListMenu->hide();

    auto shown = WhenShown(effect, [&] {
        effect->PREVIEW_CHECK->setChecked(false);
        // 64 is the wide clip's width: the group previews its first member.
        EXPECT_EQ(effect->sourceBox->mapping().frameWidth, 64);  // the first member's picture
        effect->findChild<QSlider*>("brightnessSlider")->setValue(40);
        effect->Button_OK->click();
    });
    form->addEffectEntry->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_TRUE(group->record.HasEffect);
    EXPECT_EQ(group->record.Brightness, 40);
    // The effect header is added as the group's last child.
    EXPECT_EQ(ChildCaptions(group).back(), kHeaderEffect);
}

// ---- Information ----

TEST_F(ToolWindowTest, InformationShowsTheFactsOfTheFile) {
    Add(Media().video);
    QString opened;
    // Records the path that the open button hands to the shell and reports success, so no window
    // is opened.
    SetShellOpenHandler([&](const QString& path) {
        opened = path;
        return true;
    });
    auto shown = WhenShown(info, [&] {
        EXPECT_EQ(info->fileNameEdit->text(), "clip one.mp4");
        // The folder is shown with a trailing slash, and the same text goes to the shell on Open.
        EXPECT_EQ(info->folderEdit->text(), QString::fromStdString(Media().video.parent_path().string()) + "/");
        EXPECT_TRUE(info->durationEdit->text().startsWith("00:00:01."));
        EXPECT_TRUE(info->bitRateEdit->text().endsWith(" kbps"));
        EXPECT_TRUE(info->sizeEdit->text().endsWith(" KB"));
        // The creation time is 19 characters long.
        EXPECT_EQ(info->createdEdit->text().size(), 19);
        EXPECT_EQ(info->videoCodecEdit->text().left(5), "mpeg4");
        // The codec field holds only the codec, with nothing after a comma.
        EXPECT_FALSE(info->videoCodecEdit->text().contains(','));
        EXPECT_EQ(info->pictureSizeEdit->text(), "64 X 48 pixels");
        EXPECT_EQ(info->frameRateEdit->text(), "10 fps");
        EXPECT_EQ(info->audioCodecEdit->text().left(3), "aac");
        EXPECT_EQ(info->sampleRateEdit->text(), "22050 Hz");
        EXPECT_EQ(info->channelsEdit->text(), "1");
        info->openButton->click();
        info->Button_OK->click();
    });
    form->informationAction->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(opened, QString::fromStdString(Media().video.parent_path().string()) + "/");
    // Clears the handler.
    SetShellOpenHandler({});
}

TEST_F(ToolWindowTest, InformationOnASongAndOnAStreamWithoutDuration) {
    Add(Media().audio);
    auto shown = WhenShown(info, [&] {
        // For a sound file every picture field is empty.
        EXPECT_EQ(info->videoCodecEdit->text(), "");
        EXPECT_EQ(info->pictureSizeEdit->text(), "");
        EXPECT_EQ(info->frameRateEdit->text(), "");
        EXPECT_EQ(info->audioCodecEdit->text().left(3), "mp3");
        EXPECT_TRUE(info->audioBitRateEdit->text().endsWith(" kbps"));
        EXPECT_EQ(info->sampleRateEdit->text(), "22050 Hz");
        EXPECT_EQ(info->channelsEdit->text(), "1");
        info->cancelButton->click();
    });
    form->OnInformationCommand();
    ASSERT_TRUE(*shown);

    // The task records the file's own path.
    ASSERT_EQ(Add(Clips().rawH264())->record.SourcePath, Clips().rawH264().string());
    shown = WhenShown(info, [&] {
        // A bare stream has no container duration, so N/A is shown, and it has no sound either.
        EXPECT_EQ(info->durationEdit->text(), "N/A");
        EXPECT_EQ(info->audioCodecEdit->text(), "");
        EXPECT_EQ(info->audioBitRateEdit->text(), "");
        info->Button_OK->click();
    });
    form->OnInformationCommand();
    ASSERT_TRUE(*shown);
}

TEST_F(ToolWindowTest, InformationListsEveryStreamAndBitRatesNobodyStates) {
    Add(Clips().tracks());
    auto shown = WhenShown(info, [&] {
        // The fields show the first picture and the first sound, whose rate
        // neither the stream nor the container states.
        EXPECT_EQ(info->audioCodecEdit->text().left(4), "flac");
        EXPECT_EQ(info->audioBitRateEdit->text(), "unknown");
        EXPECT_EQ(info->channelsEdit->text(), "2");
        QStringList lines;
        for (int i = 0; i < info->streamList->count(); ++i) lines << info->streamList->item(i)->text();
        // Four lines, one per stream.
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith("Video: mpeg4, 64 X 48")) << lines[0].toStdString();
        EXPECT_EQ(lines[1], "Audio: flac, 2 channels, 48000 Hz, bit rate unknown");
        // Its size over its length: 12000 bytes in one second.
        EXPECT_EQ(lines[2], "Audio: flac, 1 channel, 22050 Hz, 96 kbps, language ger, title Kommentar");
        // The 96 kbps above is 12000 × 8 bits over one second.
        EXPECT_EQ(lines[3], "Subtitle: subrip, language fre");
        // Every line fits the list's width or says itself in its tooltip.
        EXPECT_EQ(info->streamList->item(2)->toolTip(), lines[2]);
        info->Button_OK->click();
    });
    form->OnInformationCommand();
    ASSERT_TRUE(*shown);
}

// ---- Through a conversion ----

TEST_F(ToolWindowTest, ACroppedTaskWithAnEffectRegionConvertsToBoth) {
    // The conversion runs through this progress dialog, attached to the window as the edit dialogs
    // are.
    auto* convert = new ProgressDialog(*form, form->converter(), form->runState(), form.get());
    form->AttachProgressDialog(convert);
    fs::create_directories(programFolder / "out");
    form->outputFolderEdit->setText(QString::fromStdString((programFolder / "out").string()));
    TaskNode* task = Add(Clips().framed());  // 160x120 grey inside a white border 20 pixels wide
    Choose(form->Video_size, "Keep Original");

    // Keep source columns 40..120 and lines 30..90: the border goes.
    auto shown = WhenShown(crop, [&] {
        crop->PREVIEW_CHECK->setChecked(false);
        // Box to source at 160 / 279 and 120 / 209: 69.75 → 40, 52.25 → 30, 209.25 → 120 and
        // 156.75 → 90, each one exact.
        crop->sourceBox->SetSelection({69.75, 52.25, 209.25, 156.75});
        crop->SourceBoxResizing();
        EXPECT_EQ(Edges(crop), (PixelRect{40, 30, 120, 90}));
        crop->Button_OK->click();
    });
    form->Button_CropClick();
    ASSERT_TRUE(*shown);
    // White in source columns 0..80: the kept picture's left half.
    form->SelectRows({task});
    shown = WhenShown(effect, [&] {
        effect->PREVIEW_CHECK->setChecked(false);
        // The effects box shows the whole uncropped picture: 139.5 × 160 / 279 = 80 gives columns
        // 0..80, of which 40..80 survive the crop.
        effect->sourceBox->SetSelection({0, 0, 139.5, 209});
        effect->SourceBoxResizing();
        effect->findChild<QSlider*>("brightnessSlider")->setValue(255);
        EXPECT_EQ(effect->lastRegion(), (PixelRect{0, 0, 80, 120}));
        effect->Button_OK->click();
    });
    form->button_effectClick();
    ASSERT_TRUE(*shown);
    ASSERT_TRUE(task->record.HasCrop);
    ASSERT_TRUE(task->record.HasEffect);

    Repaint();
    ASSERT_TRUE(form->startButton->isEnabled());
    form->startButton->click();
    QElapsedTimer timer;
    timer.start();
    // Spins the event loop for up to a minute until the task is done.
    while (task->record.Status != TaskStatus::Done && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_EQ(task->record.Status, TaskStatus::Done);
    // The output takes the source's name with _(new) added.
    const fs::path output = programFolder / "out" / "framed_(new).mp4";
    ASSERT_TRUE(fs::exists(output));

    // One decoded picture of the output, as grey levels.
    const fs::path raw = programFolder / "frame.gray";
    // Decodes the first output picture as raw grey levels, one byte per pixel.
    Make("-i \"" + output.string() + "\" -frames:v 1 -f rawvideo -pix_fmt gray", raw);
    const std::string pixels = [&] {
        std::ifstream in(raw, std::ios::binary);
        // Reads the whole file into a string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_EQ(pixels.size(), 160u * 120u);  // the kept 80x60, scaled to the profile's size
    auto average = [&](int x0, int x1) {
        double sum = 0;
        for (int y = 0; y < 120; ++y) {
            // Row-major with 160 bytes a line. The cast to unsigned char is there because plain
            // char may be signed, which would make light levels negative.
            for (int x = x0; x < x1; ++x) sum += static_cast<unsigned char>(pixels[y * 160 + x]);
        }
        return sum / ((x1 - x0) * 120);
    };
    // Output columns 0..80 come from source columns 40..80, which are white. Four columns are left
    // out at each side of each half.
    EXPECT_GT(average(4, 76), 225);   // the effect region: white
    // Output columns 80..160 come from source columns 80..120, all grey; the border at columns
    // 140..160 lies outside the crop.
    EXPECT_LT(average(84, 156), 90);  // grey, and no white border: cropped away
    // Closes the progress dialog before the window is torn down.
    convert->close();
}

}  // namespace
}  // namespace tessary::testing
