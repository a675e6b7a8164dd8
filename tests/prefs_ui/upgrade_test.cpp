// A whole update on a copy of the program folder: the update dialog
// downloads two signed files, writes Update.dat and starts the real upgrader,
// which waits for the program to end, puts both files in place and starts
// the program again.
#include <gtest/gtest.h>

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <thread>

#include "core/settings.h"
#include "platform/program_folder.h"
#include "platform/ui/message_box.h"
#include "prefs/ui/TForm_Preferences.h"
#include "prefs/ui/TForm_Update.h"
#include "prefs/ui/update_check.h"
#include "../prefs/test_key.h"
#include "../ui/qt_app.h"
#include "local_http_server.h"
#include "test_dir.h"

namespace tessary {
namespace {

class AnswerOk : public MessageBoxService {
public:
    QStringList texts;
    MessageAnswer Show(QWidget*, MessageKind, const QString& text, MessageButtons) override {
        texts << text;
        return MessageAnswer::Ok;
    }
};

// The program's single-instance lock, as the upgrader looks for it.
QString ProgramLockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("Brindle_Tessary.lock"));
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition()) return true;
        QTest::qWait(50);
    }
    return condition();
}

TEST(WholeUpdate, UpgraderPutsTheFilesInPlaceAndStartsTheProgramAgain) {
    TestApp();
    TempDir folder;
    SetProgramFolder(folder.path());
    // The copy of the program folder: the upgrader, and a stand-in program
    // that notes each start.
    std::filesystem::copy_file(TESSARY_UPGRADE, folder / "Upgrade");
    folder.Write("tessary", "#!/bin/sh\necho old >> \"$(dirname \"$0\")/started.txt\"\n");
    std::filesystem::permissions(folder / "tessary", std::filesystem::perms(0755));
    std::filesystem::create_directories(folder / "data");
    folder.Write("data/notes.txt", "old notes");

    TestKey key;
    LocalHttpServer server;
    Settings settings;
    settings.file().WriteString("Vendor", "Host", server.Base().toStdString());
    settings.file().WriteString("Vendor", "UpdateKey", key.PublicBase64());
    const QByteArray program = "#!/bin/sh\necho new >> \"$(dirname \"$0\")/started.txt\"\n";
    const QByteArray notes = "new notes";
    server.Put("/f/tessary", program);
    server.Put("/f/tessary.sig", QByteArray::fromStdString(key.Sign(program.toStdString())));
    server.Put("/f/notes.txt", notes);
    server.Put("/f/notes.txt.sig", QByteArray::fromStdString(key.Sign(notes.toStdString())));
    const QByteArray base = server.Base().toUtf8();
    server.Put("/update/tessary/up.txt", "2.1\nA new version\n<download>\n" + base + "/f/tessary\n{AppDir}\n" +
                                             base + "/f/notes.txt\n{AppDir}\\data\n<end>\n");

    // A runtime folder of this test's own, so that no other program's lock
    // interferes; the upgrader inherits it. The test stands in for the
    // running program and holds its lock.
    TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
    struct RestoreRuntime {
        QByteArray value;
        ~RestoreRuntime() {
            if (value.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
            else qputenv("XDG_RUNTIME_DIR", value);
        }
    } restore{oldRuntime};
    QLockFile lock(ProgramLockPath());
    ASSERT_TRUE(lock.tryLock(0));

    AnswerOk boxes;
    SetMessageBoxService(&boxes);
    {
        TForm_Preferences preferences;
        TForm_Update update;
        UpdateCheck check(preferences, update, nullptr);
        update.ProgramName = "tessary";
        bool ended = false;
        update.EndProgram = [&] { ended = true; };
        preferences.show();
        check.Button_nowClick();
        ASSERT_TRUE(ended) << boxes.texts.join(" | ").toStdString();
    }
    SetMessageBoxService(nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder / "Update.dat"));

    // The program has not ended yet: nothing moves.
    QTest::qWait(700);
    EXPECT_EQ(folder.Read("data/notes.txt"), "old notes");
    EXPECT_FALSE(std::filesystem::exists(folder / "started.txt"));
    lock.unlock();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder / "started.txt"); }, 20000));
    EXPECT_EQ(folder.Read("started.txt"), "new\n");
    EXPECT_EQ(folder.Read("data/notes.txt"), "new notes");
    EXPECT_EQ(folder.Read("tessary"), program.toStdString());
    EXPECT_FALSE(std::filesystem::exists(folder / "Update.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder / "tessary.update"));
    EXPECT_FALSE(std::filesystem::exists(folder / "data/notes.txt.update.sig"));
}

TEST(WholeUpdate, UpgraderWithoutAListChangesNothingAndStartsTheProgram) {
    TestApp();
    TempDir folder;
    std::filesystem::copy_file(TESSARY_UPGRADE, folder / "Upgrade");
    folder.Write("tessary", "#!/bin/sh\necho old >> \"$(dirname \"$0\")/started.txt\"\n");
    std::filesystem::permissions(folder / "tessary", std::filesystem::perms(0755));
    TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    QProcess upgrader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    upgrader.setProcessEnvironment(environment);
    upgrader.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    upgrader.start(QString::fromStdString((folder / "Upgrade").string()), {});
    ASSERT_TRUE(upgrader.waitForFinished(30000));
    EXPECT_EQ(upgrader.exitCode(), 1);
    EXPECT_TRUE(upgrader.readAllStandardError().contains("Update.dat is missing"));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder / "started.txt"); }, 10000));
    EXPECT_EQ(folder.Read("started.txt"), "old\n");
}

}  // namespace
}  // namespace tessary
