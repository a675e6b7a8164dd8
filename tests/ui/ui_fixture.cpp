/*
 * Builds the fixtures for window tests: a product catalogue as text, three small media files made
 * once with ffmpeg, and a WindowTest fixture that creates the main window around stub message-box
 * and file-dialog services. SetUp writes the catalogue and installs the stubs before the window
 * exists. Tests then drive the window through AddFiles, Repaint, Roots and Choose. Every test
 * shares the media files in one temporary folder.
 */
#include "ui_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <QCoreApplication>
#include <fstream>

#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"

namespace tessary::testing {
namespace {

// Returns one Product element as text, with fixed frame-rate and audio lists. Null videoEncoders
// leaves out both the encoder list and the default video encoder. An empty sizes or videoRates
// string gives an empty list element.
std::string Profile(int id, const char* extension, const char* icon, int category, const char* name,
                    const char* description, const char* sizes, const char* videoRates, int width, int height,
                    int videoBitrate, int frameRateTimes1000, const char* videoEncoders) {
    std::string p;
    p += "<Product Id=\"" + std::to_string(id) + "\" Extension=\"" + extension + "\" Kind=\"\" Icon=\"" + icon +
         "\" Category=\"" + std::to_string(category) + "\">\n";
    p += std::string("  <Name>") + name + "</Name>\n";
    p += "  <Group>x</Group>\n";
    p += std::string("  <Description>") + description + "</Description>\n";
    p += std::string("  <SizeList>") + sizes + "</SizeList>\n";
    p += "  <FrameRateList>25 fps,29.97 fps</FrameRateList>\n";
    p += std::string("  <VideoBitrateList>") + videoRates + "</VideoBitrateList>\n";
    p += "  <AudioBitrateList>64 kbps,128 kbps,192 kbps</AudioBitrateList>\n";
    p += "  <SampleRateList>22050 Hz,44100 Hz,48000 Hz</SampleRateList>\n";
    p += "  <ChannelList>1 Channel Mono,2 Channels Stereo</ChannelList>\n";
    p += "  <AudioEnclist>aac,mp3</AudioEnclist>\n";
    if (videoEncoders) p += std::string("  <VideoEnclist>") + videoEncoders + "</VideoEnclist>\n";
    p += "  <Defaults>\n";
    p += "    <Width>" + std::to_string(width) + "</Width>\n";
    p += "    <!-- size -->\n";
    p += "    <Height>" + std::to_string(height) + "</Height>\n";
    p += "    <VideoBitrate>" + std::to_string(videoBitrate) + "</VideoBitrate>\n";
    p += "    <FrameRate>" + std::to_string(frameRateTimes1000) + "</FrameRate>\n";
    p += "    <SampleRate>44100</SampleRate>\n";
    p += "    <AudioBitrate>128000</AudioBitrate>\n";
    p += "    <Channels>2</Channels>\n";
    p += "    <Interpolation>0</Interpolation>\n";
    p += "    <ResizeStyle>0</ResizeStyle>\n";
    p += "    <Zoom>0</Zoom>\n";
    p += "    <AudioEncoder>aac</AudioEncoder>\n";
    if (videoEncoders) p += "    <VideoEncoder>mpeg4</VideoEncoder>\n";
    p += "  </Defaults>\n";
    p += "</Product>\n";
    return p;
}

// The static TempDir is made on the first call, so every call returns the same folder.
std::filesystem::path FixtureFolder() {
    static TempDir folder;
    return folder.path();
}

void MakeMedia(const std::string& arguments, const std::filesystem::path& output) {
    // The output path is quoted because the fixture names contain spaces; a nonzero exit fails the
    // test and prints the command.
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y " + arguments + " \"" + output.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

// Ids 1 to 3 are video profiles in category 1; ids 4 and 5 are audio profiles in category 2 with
// zero video defaults.
std::string TestCatalogueText() {
    std::string text = "<Products>\n";
    text += Profile(1, ".mp4", "ICONMP4", 1, "MP4 Video", "MPEG-4 video for every player.",
                    "320*240,640*480,Keep Original", "512 kbps,1200 kbps,2000 kbps", 640, 480, 1200000, 29970,
                    "mpeg4,x264");
    text += Profile(2, ".avi", "ICONAVI", 1, "AVI Video", "", "320*240,640*480", "768 kbps,1200 kbps", 320, 240,
                    768000, 25000, "mpeg4");
    text += Profile(3, ".mp4", "ICONMP4", 1, "Odd Video", "A profile whose lists end in Keep Original.",
                    "320*240,Keep Original", "1200 kbps", 100, 100, 1200000, 25000, nullptr);
    text += Profile(4, ".mp3", "ICONMP3", 2, "MP3 Audio", "MP3 sound.", "", "", 0, 0, 0, 0, nullptr);
    text += Profile(5, ".wav", "ICONWAV", 2, "WAV & Audio", "", "", "", 0, 0, 0, 0, nullptr);
    text += "</Product>\n";
    return text;
}

const MediaFixtures& Media() {
    // Built once on first use. The clips are 1 s of 64x48 video at 10 fps with a 440 Hz tone (cut
    // to the shorter stream), 2 s of 80x60 video with no audio, and 1 s of MP3 audio.
    static MediaFixtures media = [] {
        MediaFixtures m;
        const auto folder = FixtureFolder();
        m.video = folder / "clip one.mp4";
        m.video2 = folder / "clip two.avi";
        m.audio = folder / "tone.mp3";
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                  "-t 1 -c:v mpeg4 -c:a aac -shortest",
                  m.video);
        MakeMedia("-f lavfi -i testsrc=size=80x60:rate=10 -t 2 -c:v mpeg4", m.video2);
        MakeMedia("-f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -c:a libmp3lame", m.audio);
        return m;
    }();
    return media;
}

// FormCreate needs format.dat and the stub services in place, and CheckLibraries is replaced first
// so creation does not depend on it. The settings dialog gets its profile-name question before
// both dialogs are attached.
void WindowTest::SetUp() {
    TestApp();
    Media();
    SetProgramFolder(programFolder.path());
    programFolder.Write("format.dat", TestCatalogueText());
    SetMessageBoxService(&messages);
    SetFileDialogService(&dialogs);
    session = std::make_unique<Session>();
    form = std::make_unique<MainWindow>(*session);
    form->CheckLibraries = [] { return true; };
    ASSERT_TRUE(form->FormCreate());
    settings = new ProfileSettingsDialog(*form, form.get());
    saveProfile = new SaveProfileDialog(form.get());
    settings->SetProfileNameQuestion(ProfileNameQuestionOf(saveProfile));
    form->AttachDialogs(settings, saveProfile);
    form->show();
    // Lets the shown window finish its pending events before the test body runs.
    QCoreApplication::processEvents();
}

void WindowTest::TearDown() {
    // The form was built on a reference to the session, so it is destroyed first; the stubs are
    // cleared once nothing can call them.
    form.reset();
    session.reset();
    SetMessageBoxService(nullptr);
    SetFileDialogService(nullptr);
}

void WindowTest::AddFiles(const std::vector<std::filesystem::path>& files) {
    // The stub dialog returns these paths to the add command; clearing drops paths from an earlier
    // call.
    dialogs.files.clear();
    for (const auto& file : files) dialogs.files << QString::fromStdString(file.string());
    form->OnAddFilesCommand();
    Repaint();
}

void WindowTest::Repaint() {
    // Added files are read in the background: their rows fill in as the
    // reads come back.
    QElapsedTimer waited;
    waited.start();
    // Polls in 20 ms slices for at most 30 seconds, then goes on without failing.
    while (form->ReadsPending() > 0 && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Draws the rows now instead of waiting for a queued paint event.
    form->taskListView->viewport()->repaint();
    QCoreApplication::processEvents();
}

std::vector<TaskNode*> WindowTest::Roots() const {
    std::vector<TaskNode*> roots;
    // The pointers stay valid only while the list keeps those nodes.
    for (const auto& root : form->list().roots()) roots.push_back(root.get());
    return roots;
}

void WindowTest::Choose(QComboBox* box, const QString& text) {
    // findText gives -1 when nothing matches, and the assert then names the text and the box.
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " not in " << box->objectName().toStdString();
    box->setCurrentIndex(index);
}

}  // namespace tessary::testing
