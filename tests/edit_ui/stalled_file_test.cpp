// The crop, effects and information dialogs on a file that does not answer
// (a named pipe nobody writes to, as a network mount that hangs): the
// dialog keeps answering while it reads, Cancel gives the read up at once,
// and after the read deadline (short here: TESSARY_READ_DEADLINE_MS) it says
// that the file does not answer.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "core/task_record.h"
#include "edit/ui/crop_dialog.h"
#include "edit/ui/effects_dialog.h"
#include "edit/ui/info_dialog.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

// Before the first read asks for the deadline (it is read once).
const bool kShortDeadline = ::setenv("TESSARY_READ_DEADLINE_MS", "1500", 1) == 0;

// One of the dialogs that read a file, shown on path; true when it came
// back with something read.
struct Tool {
    const char* name;
    std::function<QDialog*(MainWindow&)> make;
    std::function<bool(QDialog*, const std::string&)> execute;
    std::function<bool(QDialog*)> reading;
    std::function<QPushButton*(QDialog*)> ok;
    std::function<QPushButton*(QDialog*)> cancel;
};

std::vector<Tool> Tools() {
    return {
        {"crop", [](MainWindow& form) -> QDialog* { return new CropDialog(&form); },
         [](QDialog* d, const std::string& path) { return static_cast<CropDialog*>(d)->Execute(TTree{}, path).has_value(); },
         [](QDialog* d) { return static_cast<CropDialog*>(d)->Reading(); },
         [](QDialog* d) { return static_cast<CropDialog*>(d)->Button_OK; },
         [](QDialog* d) { return static_cast<CropDialog*>(d)->button_cancel; }},
        {"effects", [](MainWindow& form) -> QDialog* { return new EffectsDialog(form.Effects(), &form); },
         [](QDialog* d, const std::string& path) {
             return static_cast<EffectsDialog*>(d)->Execute(TTree{}, path).has_value();
         },
         [](QDialog* d) { return static_cast<EffectsDialog*>(d)->Reading(); },
         [](QDialog* d) { return static_cast<EffectsDialog*>(d)->Button_OK; },
         [](QDialog* d) { return static_cast<EffectsDialog*>(d)->button_cancel; }},
        {"information", [](MainWindow& form) -> QDialog* { return new InfoDialog(&form); },
         [](QDialog* d, const std::string& path) { return static_cast<InfoDialog*>(d)->Execute(path); },
         [](QDialog* d) { return static_cast<InfoDialog*>(d)->Reading(); },
         [](QDialog* d) { return static_cast<InfoDialog*>(d)->Button_OK; },
         [](QDialog* d) { return static_cast<InfoDialog*>(d)->cancelButton; }},
    };
}

// Runs action once dialog shows and, where ready is given, once it holds.
void WhenShown(QDialog* dialog, std::function<void()> action, std::function<bool()> ready = {}) {
    QTimer::singleShot(10, dialog, [dialog, action, ready] {
        if (dialog->isVisible() && (!ready || ready())) action();
        else WhenShown(dialog, action, ready);
    });
}

class StalledFileTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_EQ(::mkfifo(stalled.c_str(), 0600), 0);
        // Ticks of the window's own event loop while a dialog reads.
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start();
    }
    void TearDown() override {
        ticker.stop();
        // The pipe's readers are let go (they have been given up: nothing comes of them).
        const int writer = ::open(stalled.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        WindowTest::TearDown();
    }

    const std::filesystem::path stalled = programFolder / "stalled.mp4";
    QTimer ticker;
    int ticks = 0;
};

TEST_F(StalledFileTest, TheDialogAnswersAndSaysAfterTheDeadlineThatTheFileDoesNotAnswer) {
    ASSERT_TRUE(kShortDeadline);
    for (const Tool& tool : Tools()) {
        SCOPED_TRACE(tool.name);
        QDialog* dialog = tool.make(*form);
        messages.shown.clear();
        bool readingWhenShown = false;
        bool okWhenShown = true;
        int ticksWhenShown = 0;
        WhenShown(dialog, [&] {
            readingWhenShown = tool.reading(dialog);
            okWhenShown = tool.ok(dialog)->isEnabled();
            ticksWhenShown = ticks;
        });
        // Should the dialog never give up, the test does.
        QTimer::singleShot(30000, dialog, [dialog] { dialog->reject(); });
        EXPECT_FALSE(tool.execute(dialog, stalled.string()));
        EXPECT_TRUE(readingWhenShown);
        EXPECT_FALSE(okWhenShown);
        // The window's loop ran all the while the file did not answer.
        EXPECT_GT(ticks - ticksWhenShown, 20);
        EXPECT_FALSE(dialog->isVisible());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, MessageKind::Warning);
        EXPECT_EQ(messages.shown[0].text, QString::fromStdString(stalled.string()) + ": the file does not answer");
        delete dialog;
    }
}

TEST_F(StalledFileTest, CancelGivesTheReadUpAndTheDialogReadsTheNextFile) {
    for (const Tool& tool : Tools()) {
        SCOPED_TRACE(tool.name);
        QDialog* dialog = tool.make(*form);
        messages.shown.clear();
        WhenShown(dialog, [&] { QTimer::singleShot(50, dialog, [&] { tool.cancel(dialog)->click(); }); });
        QTimer::singleShot(30000, dialog, [dialog] { dialog->reject(); });
        EXPECT_FALSE(tool.execute(dialog, stalled.string()));
        // Cancel, not the deadline, closed it: nothing was said.
        EXPECT_TRUE(messages.shown.empty());

        // A good file right after, while the given-up read still hangs.
        bool read = false;
        WhenShown(
            dialog, [&] { tool.ok(dialog)->click(); }, [&] { return !tool.reading(dialog); });
        read = tool.execute(dialog, Media().video.string());
        EXPECT_TRUE(read);

        // Past the deadline of the read given up: it says nothing after all.
        const int until = ticks + 200;
        while (ticks < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(messages.shown.empty());
        delete dialog;
    }
}

// A file that stops in the middle while the crop preview plays (an MP4 with
// its index first, sent through the pipe up to its middle, the sender
// still there): the preview stops with the message, and the dialog stays
// with the last picture for OK.
TEST_F(StalledFileTest, APreviewThatStopsGettingPicturesSaysSoAndKeepsTheDialog) {
    const std::filesystem::path whole = programFolder / "whole.mp4";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc2=size=64x48:rate=10 -t 20 -c:v mpeg4 -movflags +faststart \"" + whole.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const int pipe = ::open(stalled.c_str(), O_WRONLY);
        if (pipe < 0) return;
        const std::size_t half = bytes.size() / 2;
        for (std::size_t sent = 0; sent < half;) {
            const ssize_t n = ::write(pipe, bytes.data() + sent, half - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(pipe);
    });

    CropDialog crop(form.get());
    bool opened = false;
    bool stoppedOpen = false;
    WhenShown(
        &crop,
        [&] {
            opened = true;
            crop.previewTimer->start(1000000);  // ticks by hand
            for (int tick = 0; tick < 400 && messages.shown.empty(); ++tick) {
                crop.OnPreviewTimer();
                QTRY_VERIFY_WITH_TIMEOUT(!crop.Reading(), 20000);
            }
            stoppedOpen = crop.isVisible();
            EXPECT_FALSE(crop.PREVIEW_CHECK->isChecked());
            EXPECT_FALSE(crop.shownFrame().empty());
            crop.Button_OK->click();
        },
        [&] { return !crop.Reading(); });
    QTimer::singleShot(60000, &crop, [&crop] { crop.reject(); });
    const bool edited = crop.Execute(TTree{}, stalled.string()).has_value();
    done = true;
    sender.join();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(stoppedOpen);
    EXPECT_TRUE(edited);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QString::fromStdString(stalled.string()) + ": the file does not answer");
}

}  // namespace
}  // namespace tessary::testing
