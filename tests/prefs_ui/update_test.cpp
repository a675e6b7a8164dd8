#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/settings.h"
#include "platform/program_folder.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "prefs/ui/preferences_dialog.h"
#include "prefs/ui/update_dialog.h"
#include "prefs/ui/http_fetch.h"
#include "prefs/ui/update_check.h"
#include "prefs/update_logic.h"
#include "../prefs/test_key.h"
#include "../ui/qt_app.h"
#include "local_http_server.h"
#include "test_dir.h"

namespace tessary {
namespace {

// Texts the check and the dialog show: kNoNetwork for unreachable servers and missing lengths or
// files, kDownloadError for files that fail their checks, kUnavailable for a description that
// fails its own.
const QString kNoNetwork = "Can not updating, please check your network connection!";
const QString kDownloadError = "Downloading error! Please try again later.";
const QString kUnavailable = "Server is unavailable, please try again later!";
// The description's path on the server; its signature is served at the same path plus ".sig".
const QByteArray kDescription = "/update/tessary/up.txt";

struct Shown {
    MessageKind kind;
    QString text;
    MessageButtons buttons;
};

// Records every message box the code under test shows and answers each one from the queue.
class Boxes : public MessageBoxService {
public:
    std::vector<Shown> shown;
    // Answers in order; "OK" when they run out.
    std::vector<MessageAnswer> answers;
    // Answers are taken front first, so a queue holding only Cancel gives Cancel to the first box
    // and OK to each later one.
    MessageAnswer Show(QWidget*, MessageKind kind, const QString& text, MessageButtons buttons) override {
        shown.push_back({kind, text, buttons});
        if (answers.empty()) return MessageAnswer::Ok;
        const MessageAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    QStringList Texts() const {
        QStringList texts;
        for (const Shown& s : shown) texts << s.text;
        return texts;
    }
};

class UpdateTest : public ::testing::Test {
public:
    // Vendor host and key are written before the objects are built, and check holds references to
    // preferences and update, so it is made after them. The dialog's hooks only count upgrader
    // starts and program ends, and Today returns a fixed day.
    void SetUp() override {
        TestApp();
        SetProgramFolder(folder.path());
        SetMessageBoxService(&boxes);
        SetShellOpenHandler([this](const QString& what) {
            opened << what;
            return true;
        });
        WriteVendor(server.Base().toStdString());
        preferences = std::make_unique<PreferencesDialog>();
        update = std::make_unique<UpdateDialog>();
        check = std::make_unique<UpdateCheck>(*preferences, *update, nullptr);
        update->ProgramName = "tessary";
        update->StartUpgrader = [this] {
            ++upgraderStarts;
            return true;
        };
        update->EndProgram = [this] { ++programEnds; };
        update->Today = [] { return std::string("2026-12-16"); };
    }
    // The testing deadline and the writability override are reset so no later test inherits them,
    // and check is destroyed before the objects it refers to.
    void TearDown() override {
        HttpFetch::SetRequestDeadlineForTesting(0);
        SetProgramFolderWritableForTesting(std::nullopt);
        check.reset();
        update.reset();
        preferences.reset();
        SetMessageBoxService(nullptr);
        SetShellOpenHandler({});
    }
    // Writes the server address as vendor host and the test key's public half as update key into
    // the settings in the program folder.
    void WriteVendor(const std::string& host) {
        Settings settings;
        settings.file().WriteString("Vendor", "Host", host);
        settings.file().WriteString("Vendor", "UpdateKey", key.PublicBase64());
    }
    // Serves the description with the vendor's signature beside it; with
    // files, their facts follow the list, as the signing tool writes them.
    void Describe(const QByteArray& text, const std::vector<QByteArray>& files = {}) {
        std::vector<std::string> contents;
        for (const QByteArray& file : files) contents.push_back(file.toStdString());
        // With no files the text is served as given, which is how the case of a description
        // without facts is built; with files, TestKey adds their facts.
        const std::string described = files.empty() ? text.toStdString() : TestKey::WithFacts(text.toStdString(), contents);
        server.Put(kDescription, QByteArray::fromStdString(described));
        // The signature covers the served text with its facts, so any later change to that page
        // body no longer matches it.
        server.Put(kDescription + ".sig", QByteArray::fromStdString(key.Sign(described)));
    }
    // The signed description and its signature as the check hands them over.
    std::pair<std::string, std::string> Signed(const QByteArray& text, const std::vector<QByteArray>& files) {
        // Returns the bodies just served, so a test can call SetDownloads directly without the
        // check's fetch.
        Describe(text, files);
        return {server.pages[kDescription].body.toStdString(), server.pages[kDescription + ".sig"].body.toStdString()};
    }
    QByteArray Address(const QByteArray& path) const { return server.Base().toUtf8() + path; }
    // "Update Now" pressed in the dialog on the screen.
    void UpdateNow() {
        // The check reports "no update" and network errors only while the preferences dialog is
        // shown; calling it with the dialog hidden is how the automatic check runs.
        preferences->show();
        check->Button_nowClick();
    }
    // Walks the whole program folder for any name with ".update" or starting with "Update.", then
    // checks that neither hook ran.
    void ExpectNothingStaged() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".update"), std::string::npos) << entry.path();
            EXPECT_FALSE(name.starts_with("Update.")) << entry.path();
        }
        EXPECT_EQ(upgraderStarts, 0);
        EXPECT_EQ(programEnds, 0);
    }

    // The application comes before the server, whose sockets need its loop.
    struct App {
        App() { TestApp(); }
    } app;
    TempDir folder;
    // The server listens as soon as it is built, so its port is known when SetUp writes the vendor
    // host.
    LocalHttpServer server;
    TestKey key;
    Boxes boxes;
    QStringList opened;
    std::unique_ptr<PreferencesDialog> preferences;
    std::unique_ptr<UpdateDialog> update;
    std::unique_ptr<UpdateCheck> check;
    int upgraderStarts = 0;
    int programEnds = 0;
};

// A description with the program's own version is no update: silent while the dialog is hidden,
// one information box while it is shown, and the listed address is never fetched.
TEST_F(UpdateTest, SameVersionIsNoUpdateAndSaysSoOnlyWhenAsked) {
    Describe("2.0\nSomething\n<download>\nhttp://x/a\n{AppDir}\n");
    check->Button_nowClick();  // preferences hidden, as in the automatic check
    EXPECT_TRUE(boxes.shown.empty());
    UpdateNow();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(boxes.shown[0].text, "No updates available now!");
    EXPECT_TRUE(preferences->Button_now->isEnabled());
    // Two requests per check (the length, then the content), with the
    // program's name as user agent.
    ASSERT_EQ(server.Count(kDescription), 4);
    // The first request carries the ProgramName set in SetUp as its user agent.
    EXPECT_EQ(server.requests.front().userAgent, "tessary");
    EXPECT_EQ(server.Count("/x/a"), 0);
}

// A 200 answer without Content-Length is handled like an unreachable server: silent while hidden,
// kNoNetwork once the dialog is shown.
TEST_F(UpdateTest, UnreachableServerOrNoLengthFailsQuietlyUnlessAsked) {
    server.Put(kDescription, "2.1\nNew\n<download>\n", false);
    check->Button_nowClick();
    EXPECT_TRUE(boxes.shown.empty());
    UpdateNow();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].text, kNoNetwork);

    boxes.shown.clear();
    WriteVendor("http://127.0.0.1:1");
    UpdateNow();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kNoNetwork);
    EXPECT_TRUE(preferences->Button_now->isEnabled());
}

// A <link> line turns the announcement into an OK/Cancel box whose OK opens the address through
// the shell; the box shows the description text with a blank line after it, and nothing is
// downloaded or staged.
TEST_F(UpdateTest, LinkOpensTheAddressAndDownloadsNothing) {
    Describe("2.1\nA new version!\n<link>https://www.vendor.example/new\n<download>\n");
    check->Button_nowClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(boxes.shown[0].text, "A new version!\n\n");
    EXPECT_EQ(opened, QStringList{"https://www.vendor.example/new"});
    EXPECT_FALSE(update->isVisible());
    ExpectNothingStaged();
}

// A link that is not a web address makes the description unusable: a kUnavailable warning appears
// and nothing is opened.
TEST_F(UpdateTest, LinkThatIsNoWebAddressIsNeverOpened) {
    Describe("2.1\nA new version!\n<link>file:///usr/bin/xterm\n<download>\n");
    UpdateNow();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.shown[0].text, kUnavailable);
    EXPECT_TRUE(opened.isEmpty());
}

// Cancel on the announcement ends the check with no further box, leaves the button enabled and
// never requests the file.
TEST_F(UpdateTest, CancelInTheAnnouncementEndsQuietly) {
    server.Put("/f/a.bin", "content");
    Describe("2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n{AppDir}\n<end>\n", {"content"});
    boxes.answers = {MessageAnswer::Cancel};
    UpdateNow();
    EXPECT_EQ(boxes.Texts(), QStringList{"Update?\n"});
    EXPECT_TRUE(preferences->Button_now->isEnabled());
    EXPECT_EQ(server.Count("/f/a.bin"), 0);
    ExpectNothingStaged();
}

// Without a <download> marker even a newer version shows no box, on an explicit check too.
TEST_F(UpdateTest, NoDownloadMarkerEndsQuietlyEvenWhenNewer) {
    Describe("9.9\nA newer version without files\n");
    UpdateNow();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(preferences->Button_now->isEnabled());
}

// Both files are fetched, checked against the signed facts and written beside their targets with a
// ".update" suffix; Update.dat lists the program name, then each target path, each line ending in
// CRLF, and the day counter is reset and today stored before each hook runs once.
TEST_F(UpdateTest, DownloadsDescribedFilesIntoStagingAndHandsThemToTheUpgrader) {
    server.Put("/f/tessary", "new program");
    server.Put("/f/b.dat", QByteArray(5000, 'b'));
    Describe("2.1\nUpdate?\n<download>\n" + Address("/f/tessary") + "\n{AppDir}\n" + Address("/f/b.dat") +
                 "\n{AppDir}\\data\n<end>\n",
             {"new program", QByteArray(5000, 'b')});
    // A non-zero day counter shows that a finished update resets it.
    Settings().SetDateCount(3);
    QStringList labels;
    // Polls every millisecond while the dialog is up and keeps each distinct count label text, so
    // the brief "[2/2]" step is caught.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (update->isVisible() && !labels.contains(update->countLabel->text())) labels << update->countLabel->text();
    });
    watch.start(1);
    UpdateNow();
    EXPECT_EQ(boxes.Texts(),
              (QStringList{"Update?\n", "Downloading finished, the software will restart to complete update."}));
    EXPECT_EQ(update->downloadGauge->format(), "100 %");
    EXPECT_TRUE(labels.contains("[2/2]")) << labels.join(',').toStdString();
    EXPECT_EQ(folder.Read("tessary.update"), "new program");
    EXPECT_EQ(folder.Read("data/b.dat.update"), std::string(5000, 'b'));
    // The verified description stays beside Update.dat for the upgrader.
    EXPECT_EQ(folder.Read("Update.txt"), server.pages[kDescription].body.toStdString());
    EXPECT_EQ(folder.Read("Update.txt.sig"), server.pages[kDescription + ".sig"].body.toStdString());
    EXPECT_FALSE(std::filesystem::exists(folder / "tessary"));
    // {AppDir} maps to the program folder and "{AppDir}\data" to its data subfolder, with the
    // backslash read as a path separator.
    EXPECT_EQ(folder.Read("Update.dat"), "tessary\r\n" + (folder / "tessary").string() + "\r\n" +
                                             (folder / "data/b.dat").string() + "\r\n");
    EXPECT_EQ(Settings().DateCount(), 0);
    EXPECT_EQ(Settings().Date(), "2026-12-16");
    EXPECT_EQ(upgraderStarts, 1);
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(update->isVisible());
    for (const auto& request : server.requests) EXPECT_EQ(request.userAgent, "tessary");
}

// Every way an update can be wrong or hostile: nothing is placed or left
// staged, and the program keeps running.
TEST_F(UpdateTest, RefusedUpdatesPlaceNothing) {
    // A short request deadline lets the stalled and trickling cases end well within the
    // five-second bound checked for each case.
    HttpFetch::SetRequestDeadlineForTesting(400);
    // The data folder must exist: the two-file cases place b.bin in it, and the folder-as-target
    // case names it.
    std::filesystem::create_directories(folder / "data");
    // one lists a single file; two adds a second file bound for data, which is the one most cases
    // tamper with.
    const QByteArray one = "2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n{AppDir}\n<end>\n";
    const QByteArray two = "2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n{AppDir}\n" + Address("/g/b.bin") +
                           "\n{AppDir}\\data\n<end>\n";
    const QStringList announcedThenError{"Update?\n", kDownloadError};
    struct Case {
        const char* what;
        std::function<void(UpdateTest&)> serve;
        QStringList texts;
    };
    // Each case starts from the usual pages and changes one thing; texts is the exact list of
    // boxes expected, and a single box means the fault is found before the announcement.
    const Case cases[] = {
        {"a file changed after signing", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second"});
             t.server.Put("/g/b.bin", "secont");
         }, announcedThenError},
        {"the description changed after signing", [&](UpdateTest& t) {
             t.Describe(one, {"content"});
             // The description is changed after its signature was made, so the two no longer
             // match.
             t.server.pages[kDescription].body.replace("Update?", "Update!");
         }, {kUnavailable}},
        {"a file replayed from an older signed release", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second"});
             // Different content for the second file than its signed facts describe.
             t.server.Put("/g/b.bin", "second of 2.0");
         }, announcedThenError},
        {"no signature beside the description", [&](UpdateTest& t) {
             t.Describe(one, {"content"});
             t.server.pages.remove(kDescription + ".sig");
         }, {kUnavailable}},
        {"a description without the files' facts", [&](UpdateTest& t) { t.Describe(one); }, {kUnavailable}},
        {"the same target twice", [&](UpdateTest& t) {
             // Two downloads whose targets both resolve to a.bin in the program folder, each of
             // them signed.
             t.Describe("2.1\nUpdate?\n<download>\n" + t.Address("/f/a.bin") + "\n{AppDir}\n" + t.Address("/g/a.bin") +
                            "\n{AppDir}\n<end>\n",
                        {"content", "content"});
         }, announcedThenError},
        {"a folder as target", [&](UpdateTest& t) {
             t.server.Put("/f/data", "content");
             t.Describe("2.1\nUpdate?\n<download>\n" + t.Address("/f/a.bin") + "\n{AppDir}\n" + t.Address("/f/data") +
                            "\n{AppDir}\n<end>\n",
                        {"content", "content"});
         }, announcedThenError},
        {"an answer longer than described", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second"});
             // 3 << 20 is 3 MiB, far more than the six bytes the facts describe.
             t.server.Put("/g/b.bin", QByteArray(3 << 20, 's'));
         }, announcedThenError},
        {"a trickling server", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second file, slowly"});
             t.server.Put("/g/b.bin", "second file, slowly");
             // One byte each 100 ms makes the 19-byte body take about two seconds, far beyond the
             // request deadline.
             t.server.pages["/g/b.bin"].trickleMs = 100;
         }, announcedThenError},
        {"an empty key", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second"});
             Settings().file().WriteString("Vendor", "UpdateKey", "");
         }, {kUnavailable}},
        {"an unusable key", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second"});
             Settings().file().WriteString("Vendor", "UpdateKey", "bm90IGEga2V5");
         }, {kUnavailable}},
        {"a file without a length", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second"});
             // A missing length or a missing file after the announcement gives kNoNetwork rather
             // than kDownloadError.
             t.server.Put("/g/b.bin", "second", false);
         }, {"Update?\n", kNoNetwork}},
        {"a missing file", [&](UpdateTest& t) {
             t.Describe(two, {"content", "second"});
             t.server.pages.remove("/g/b.bin");
         }, {"Update?\n", kNoNetwork}},
    };
    // Each case rebuilds pages, requests and vendor settings, since earlier cases remove pages and
    // overwrite the key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        server.pages.clear();
        server.requests.clear();
        WriteVendor(server.Base().toStdString());
        server.Put("/f/a.bin", "content");
        server.Put("/g/b.bin", "second");
        c.serve(*this);
        QElapsedTimer timer;
        timer.start();
        UpdateNow();
        // Every case, the trickling one included, has to finish within five seconds.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(boxes.Texts(), c.texts);
        EXPECT_FALSE(update->isVisible());
        EXPECT_TRUE(preferences->Button_now->isEnabled());
        EXPECT_FALSE(std::filesystem::exists(folder / "a.bin"));
        EXPECT_FALSE(std::filesystem::exists(folder / "data/b.bin"));
        ExpectNothingStaged();
        // With one box the refusal came before the announcement, so neither file may have been
        // requested at all.
        if (c.texts.size() == 1) {
            EXPECT_EQ(server.Count("/f/a.bin") + server.Count("/g/b.bin"), 0);
        }
    }
}

// Targets that climb out with "..", use a doubled separator or lack the {AppDir} prefix are
// download errors found before any file is fetched.
TEST_F(UpdateTest, TargetsLeavingTheProgramFolderAreDownloadErrors) {
    server.Put("/f/a.bin", "content");
    for (const QByteArray& target : {QByteArray("{AppDir}\\..\\elsewhere"), QByteArray("{AppDir}\\\\tmp"),
                                     QByteArray("no prefix")}) {
        SCOPED_TRACE(target.toStdString());
        boxes.shown.clear();
        Describe("2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n" + target + "\n", {"content"});
        UpdateNow();
        EXPECT_EQ(boxes.Texts(), (QStringList{"Update?\n", kDownloadError}));
        ExpectNothingStaged();
    }
    // The ".." target would have landed beside the temporary folder; nothing may exist there.
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "elsewhere"));
    EXPECT_EQ(server.Count("/f/a.bin"), 0);
}

// An installed copy that its user cannot write says where the update comes
// from and downloads nothing.
TEST_F(UpdateTest, ReadOnlyProgramFolderAnnouncesThePackagedUpdate) {
    server.Put("/f/a.bin", "content");
    Describe("2.1\nVersion 2.1 is out.\n<download>\n" + Address("/f/a.bin") + "\n{AppDir}\n<end>\n", {"content"});
    // With the program folder reported read-only, the check shows an OK-only box naming the
    // package manager and downloads nothing.
    SetProgramFolderWritableForTesting(false);
    TempDir config;
    // XDG_CONFIG_HOME points at an empty temporary folder only during the check, then is restored
    // or unset as it was before.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    check->Button_nowClick();
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Version 2.1 is out.\n\nThis copy of Tessary is installed"));
    EXPECT_TRUE(boxes.shown[0].text.contains("package manager"));
    EXPECT_FALSE(update->isVisible());
    EXPECT_EQ(server.Count("/f/a.bin"), 0);
    ExpectNothingStaged();
}

TEST_F(UpdateTest, CancelBeforeTheFirstPieceClosesWithoutAQuestion) {
    server.Put("/f/a.bin", "content");
    const auto [text, signature] =
        Signed("2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n{AppDir}\n<end>\n", {"content"});
    // SetDownloads receives the signed pair directly, skipping the check; the dialog waits
    // kStartDelayMs before its first request, so a Cancel right after show closes it with no
    // question.
    update->SetDownloads(text, signature);
    update->show();
    EXPECT_EQ(update->countLabel->text(), "[1/1]");
    EXPECT_EQ(update->downloadGauge->format(), "0 %");
    QTest::mouseClick(update->cancelButton, Qt::LeftButton);
    EXPECT_FALSE(update->isVisible());
    // Waiting past the start delay shows that no download begins late after the cancel.
    QTest::qWait(UpdateDialog::kStartDelayMs + 200);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(server.Count("/f/a.bin"), 0);
    ExpectNothingStaged();
}

TEST_F(UpdateTest, CancelDuringADownloadAsksAndKeepsNothingOfIt) {
    server.Put("/f/big.bin", QByteArray(100000, 'x'));
    // The server sends 3000 of the 100000 bytes and then holds the connection, so the download
    // stays in progress until it is cancelled.
    server.pages["/f/big.bin"].holdAfter = 3000;
    Describe("2.1\nUpdate?\n<download>\n" + Address("/f/big.bin") + "\n{AppDir}\n", {QByteArray(100000, 'x')});
    bool pressed = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        // Fires only once, after the dialog is visible and its bar has moved, so both cancels land
        // in the middle of the download.
        if (pressed || !update->isVisible() || update->barValue() == 0) return;
        pressed = true;
        // The first answer keeps the download going, the second stops it.
        boxes.answers = {MessageAnswer::Cancel};
        update->OnCancelClicked();
        EXPECT_TRUE(update->isVisible());
        boxes.answers = {MessageAnswer::Ok};
        update->OnCancelClicked();
    });
    press.start(5);
    UpdateNow();
    ASSERT_TRUE(pressed);
    // Three boxes: the announcement, then the two exit questions, the first of which is checked
    // here.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[1].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.shown[1].text, "In updating process, are you sure to exit?");
    EXPECT_EQ(boxes.shown[1].buttons, MessageButtons::OkCancel);
    EXPECT_TRUE(update->cancelled());
    EXPECT_FALSE(update->isVisible());
    ExpectNothingStaged();
}

// With interval position 0 the first automatic check fetches the description (two requests), a
// second on the same day fetches nothing, and with updates off a later day resets the day counter
// without fetching.
TEST_F(UpdateTest, AutomaticCheckRunsWhenTheIntervalIsReached) {
    Describe("2.0\n");
    preferences->PutInterval(0);
    check->AutomaticCheck("2026-12-01");
    EXPECT_EQ(server.Count(kDescription), 2);
    check->AutomaticCheck("2026-12-01");
    EXPECT_EQ(server.Count(kDescription), 2);
    // Off: the days still count and the counter still resets.
    preferences->PutUpdateOn(false);
    check->AutomaticCheck("2026-12-02");
    EXPECT_EQ(server.Count(kDescription), 2);
    EXPECT_EQ(Settings().DateCount(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace tessary
