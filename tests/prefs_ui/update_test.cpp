#include <gtest/gtest.h>

#include <QCoreApplication>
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
#include "prefs/ui/TForm_Preferences.h"
#include "prefs/ui/TForm_Update.h"
#include "prefs/ui/update_check.h"
#include "prefs/update_logic.h"
#include "../prefs/test_key.h"
#include "../ui/qt_app.h"
#include "local_http_server.h"
#include "test_dir.h"

namespace tessary {
namespace {

const QString kNoNetwork = "Can not updating, please check your network connection!";
const QString kDownloadError = "Downloading error! Please try again later.";
const QByteArray kDescription = "/update/tessary/up.txt";

struct Shown {
    MessageKind kind;
    QString text;
    MessageButtons buttons;
};

class Boxes : public MessageBoxService {
public:
    std::vector<Shown> shown;
    // Answers in order; "OK" when they run out.
    std::vector<MessageAnswer> answers;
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
    void SetUp() override {
        TestApp();
        SetProgramFolder(folder.path());
        SetMessageBoxService(&boxes);
        SetShellOpenHandler([this](const QString& what) {
            opened << what;
            return true;
        });
        WriteVendor(server.Base().toStdString());
        preferences = std::make_unique<TForm_Preferences>();
        update = std::make_unique<TForm_Update>();
        check = std::make_unique<UpdateCheck>(*preferences, *update, nullptr);
        update->ProgramName = "tessary";
        update->StartUpgrader = [this] {
            ++upgraderStarts;
            return true;
        };
        update->EndProgram = [this] { ++programEnds; };
        update->Today = [] { return std::string("2026-12-16"); };
    }
    void TearDown() override {
        check.reset();
        update.reset();
        preferences.reset();
        SetMessageBoxService(nullptr);
        SetShellOpenHandler({});
    }
    void WriteVendor(const std::string& host) {
        Settings settings;
        settings.file().WriteString("Vendor", "Host", host);
        settings.file().WriteString("Vendor", "UpdateKey", key.PublicBase64());
    }
    // Serves a file with its signature beside it.
    void Serve(const QByteArray& path, const QByteArray& content, bool signedWell = true) {
        server.Put(path, content);
        server.Put(path + ".sig",
                   QByteArray::fromStdString(key.Sign((signedWell ? content : content + "!").toStdString())));
    }
    QByteArray Address(const QByteArray& path) const { return server.Base().toUtf8() + path; }
    // "Update Now" pressed in the dialog on the screen.
    void UpdateNow() {
        preferences->show();
        check->Button_nowClick();
    }
    void ExpectNothingStaged() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".update"), std::string::npos) << entry.path();
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "Update.dat"));
        EXPECT_EQ(upgraderStarts, 0);
        EXPECT_EQ(programEnds, 0);
    }

    // The application comes before the server, whose sockets need its loop.
    struct App {
        App() { TestApp(); }
    } app;
    TempDir folder;
    LocalHttpServer server;
    TestKey key;
    Boxes boxes;
    QStringList opened;
    std::unique_ptr<TForm_Preferences> preferences;
    std::unique_ptr<TForm_Update> update;
    std::unique_ptr<UpdateCheck> check;
    int upgraderStarts = 0;
    int programEnds = 0;
};

TEST_F(UpdateTest, SameVersionIsNoUpdateAndSaysSoOnlyWhenAsked) {
    server.Put(kDescription, "2.0\nSomething\n<download>\nhttp://x/a\n{AppDir}\n");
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
    EXPECT_EQ(server.requests.front().userAgent, "tessary");
    EXPECT_EQ(server.Count("/x/a"), 0);
}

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

TEST_F(UpdateTest, LinkOpensTheAddressAndDownloadsNothing) {
    server.Put(kDescription, "2.1\nA new version!\n<link>https://www.vendor.example/new\n<download>\n");
    check->Button_nowClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(boxes.shown[0].text, "A new version!\n\n");
    EXPECT_EQ(opened, QStringList{"https://www.vendor.example/new"});
    EXPECT_FALSE(update->isVisible());
    ExpectNothingStaged();
}

TEST_F(UpdateTest, LinkThatIsNoWebAddressIsNeverOpened) {
    server.Put(kDescription, "2.1\nA new version!\n<link>file:///usr/bin/xterm\n<download>\n");
    UpdateNow();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.shown[0].text, "Server is unavailable, please try again later!");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateTest, CancelInTheAnnouncementEndsQuietly) {
    Serve("/f/a.bin", "content");
    server.Put(kDescription, "2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n{AppDir}\n<end>\n");
    boxes.answers = {MessageAnswer::Cancel};
    UpdateNow();
    EXPECT_EQ(boxes.Texts(), QStringList{"Update?\n"});
    EXPECT_TRUE(preferences->Button_now->isEnabled());
    EXPECT_EQ(server.Count("/f/a.bin"), 0);
    ExpectNothingStaged();
}

TEST_F(UpdateTest, NoDownloadMarkerEndsQuietlyEvenWhenNewer) {
    server.Put(kDescription, "9.9\nA newer version without files\n");
    UpdateNow();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(preferences->Button_now->isEnabled());
}

TEST_F(UpdateTest, DownloadsSignedFilesIntoStagingAndHandsThemToTheUpgrader) {
    Serve("/f/tessary", "new program");
    Serve("/f/b.dat", QByteArray(5000, 'b'));
    server.Put(kDescription, "2.1\nUpdate?\n<download>\n" + Address("/f/tessary") + "\n{AppDir}\n" +
                                 Address("/f/b.dat") + "\n{AppDir}\\data\n<end>\n");
    Settings().SetDateCount(3);
    QStringList labels;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (update->isVisible() && !labels.contains(update->Label1->text())) labels << update->Label1->text();
    });
    watch.start(1);
    UpdateNow();
    EXPECT_EQ(boxes.Texts(),
              (QStringList{"Update?\n", "Downloading finished, the software will restart to complete update."}));
    EXPECT_EQ(update->Gauge1->format(), "100 %");
    EXPECT_TRUE(labels.contains("[2/2]")) << labels.join(',').toStdString();
    EXPECT_EQ(folder.Read("tessary.update"), "new program");
    EXPECT_EQ(folder.Read("data/b.dat.update"), std::string(5000, 'b'));
    EXPECT_EQ(folder.Read("tessary.update.sig").size(), 64u);
    EXPECT_FALSE(std::filesystem::exists(folder / "tessary"));
    EXPECT_EQ(folder.Read("Update.dat"), "tessary\r\n" + (folder / "tessary").string() + "\r\n" +
                                             (folder / "data/b.dat").string() + "\r\n");
    EXPECT_EQ(Settings().DateCount(), 0);
    EXPECT_EQ(Settings().Date(), "2026-12-16");
    EXPECT_EQ(upgraderStarts, 1);
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(update->isVisible());
    for (const auto& request : server.requests) EXPECT_EQ(request.userAgent, "tessary");
}

TEST_F(UpdateTest, RejectedDownloadsInstallNothing) {
    struct Case {
        const char* what;
        std::function<void(UpdateTest&)> serve;
        QString message;
    };
    const Case cases[] = {
        {"signature of other content", [](UpdateTest& t) { t.Serve("/f/a.bin", "content", false); },
         kDownloadError},
        {"no signature", [](UpdateTest& t) { t.server.Put("/f/a.bin", "content"); }, kDownloadError},
        {"no length", [](UpdateTest& t) { t.server.Put("/f/a.bin", "content", false); }, kNoNetwork},
        {"missing file", [](UpdateTest&) {}, kNoNetwork},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        server.pages.remove("/f/a.bin");
        server.pages.remove("/f/a.bin.sig");
        c.serve(*this);
        server.Put(kDescription, "2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n{AppDir}\n");
        UpdateNow();
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].kind, MessageKind::Error);
        EXPECT_EQ(boxes.shown[1].text, c.message);
        EXPECT_FALSE(update->isVisible());
        ExpectNothingStaged();
    }
}

TEST_F(UpdateTest, TargetsLeavingTheProgramFolderAreDownloadErrors) {
    Serve("/f/a.bin", "content");
    for (const QByteArray& target : {QByteArray("{AppDir}\\..\\elsewhere"), QByteArray("{AppDir}\\\\tmp"),
                                     QByteArray("no prefix")}) {
        SCOPED_TRACE(target.toStdString());
        boxes.shown.clear();
        server.Put(kDescription, "2.1\nUpdate?\n<download>\n" + Address("/f/a.bin") + "\n" + target + "\n");
        UpdateNow();
        EXPECT_EQ(boxes.Texts(), (QStringList{"Update?\n", kDownloadError}));
        ExpectNothingStaged();
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "elsewhere"));
}

TEST_F(UpdateTest, CancelBeforeTheFirstPieceClosesWithoutAQuestion) {
    Serve("/f/a.bin", "content");
    update->SetDownloads({Address("/f/a.bin").toStdString()}, {"{AppDir}"});
    update->show();
    EXPECT_EQ(update->Label1->text(), "[1/1]");
    EXPECT_EQ(update->Gauge1->format(), "0 %");
    QTest::mouseClick(update->Button1, Qt::LeftButton);
    EXPECT_FALSE(update->isVisible());
    QTest::qWait(TForm_Update::kStartDelayMs + 200);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(server.requests.isEmpty());
    ExpectNothingStaged();
}

TEST_F(UpdateTest, CancelDuringADownloadAsksAndKeepsNothingOfIt) {
    server.Put("/f/big.bin", QByteArray(100000, 'x'));
    server.pages["/f/big.bin"].holdAfter = 3000;
    server.Put(kDescription, "2.1\nUpdate?\n<download>\n" + Address("/f/big.bin") + "\n{AppDir}\n");
    bool pressed = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (pressed || !update->isVisible() || update->barValue() == 0) return;
        pressed = true;
        // The first answer keeps the download going, the second stops it.
        boxes.answers = {MessageAnswer::Cancel};
        update->Button1Click();
        EXPECT_TRUE(update->isVisible());
        boxes.answers = {MessageAnswer::Ok};
        update->Button1Click();
    });
    press.start(5);
    UpdateNow();
    ASSERT_TRUE(pressed);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[1].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.shown[1].text, "In updating process, are you sure to exit?");
    EXPECT_EQ(boxes.shown[1].buttons, MessageButtons::OkCancel);
    EXPECT_TRUE(update->cancelled());
    EXPECT_FALSE(update->isVisible());
    ExpectNothingStaged();
}

TEST_F(UpdateTest, AutomaticCheckRunsWhenTheIntervalIsReached) {
    server.Put(kDescription, "2.0\n");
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
