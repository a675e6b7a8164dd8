// A whole update on a copy of the program folder: the program's start-up
// finds the update, downloads it, writes Update.dat, starts the real
// upgrader and ends; the upgrader puts both files in place and starts the
// program again.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTest>

#include "../prefs/test_key.h"
#include "../ui/qt_app.h"
#include "local_http_server.h"
#include "test_dir.h"

namespace tessary {
namespace {

// A fresh runtime folder, as the program and the upgrader find their lock in.
struct RuntimeFolder {
    RuntimeFolder() {
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    TempDir folder;
};

// The program's start-up on a copy of the program folder, with a home and
// runtime folder of its own (its lock and its settings touch nothing else).
struct ProgramRun {
    explicit ProgramRun(const std::filesystem::path& folder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSARY_TEST_PROGRAM_FOLDER", QString::fromStdString(folder.string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.folder.path().string()));
        environment.insert("TMPDIR", QString::fromStdString(runtime.folder.path().string()));
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.remove("XDG_CONFIG_HOME");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TESSARY_UPDATE_PROGRAM), {});
    }
    ~ProgramRun() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
    RuntimeFolder runtime;
    TempDir home;
    QProcess process;
};

void ExpectNothingStaged(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".update") || name.ends_with(".old") || name.starts_with("Update."))
            << entry.path();
    }
}

// The automatic check at start-up finds an update: the program announces it,
// downloads both files, says it will restart and ends by itself; the
// upgrader then puts the files in place (one into a sub-folder) and starts
// the new program.
TEST(WholeUpdate, AutomaticCheckDownloadsEndsTheProgramAndTheUpgraderRestartsIt) {
    TestApp();
    TempDir folder;
    std::filesystem::copy_file(TESSARY_UPGRADE, folder / "Upgrade");
    std::filesystem::copy_file(TESSARY_PROGRAM_DIR "/format.dat", folder / "format.dat");
    std::filesystem::copy(TESSARY_PROGRAM_DIR "/data", folder / "data", std::filesystem::copy_options::recursive);
    folder.Write("tessary", "#!/bin/sh\necho old >> \"$(dirname \"$0\")/started.txt\"\n");
    std::filesystem::permissions(folder / "tessary", std::filesystem::perms(0755));
    folder.Write("data/notes.txt", "old notes");

    TestKey key;
    LocalHttpServer server;
    const QByteArray program = "#!/bin/sh\necho new >> \"$(dirname \"$0\")/started.txt\"\n";
    const QByteArray notes = "new notes";
    server.Put("/f/tessary", program);
    server.Put("/f/notes.txt", notes);
    const QByteArray base = server.Base().toUtf8();
    const std::string description = TestKey::WithFacts(
        "2.1\nA new version\n<download>\n" + (base + "/f/tessary\n{AppDir}\n" + base +
                                             "/f/notes.txt\n{AppDir}\\data\n<end>\n").toStdString(),
        {program.toStdString(), notes.toStdString()});
    server.Put("/update/tessary/up.txt", QByteArray::fromStdString(description));
    server.Put("/update/tessary/up.txt.sig", QByteArray::fromStdString(key.Sign(description)));
    // Checking every day, and this is the first start of a new day.
    folder.Write("Setup.ini", "[Setup]\r\nUpdate=1\r\nAutoupdate=0\r\nDate=2010-02-01\r\nDate_count=0\r\n"
                              "[Vendor]\r\nHost=" + server.Base().toStdString() + "\r\nUpdateKey=" +
                                  key.PublicBase64() + "\r\n");

    ProgramRun run(folder.path());
    QProcess& tessary = run.process;
    ASSERT_TRUE(tessary.waitForStarted(10000));
    // The test serves the files meanwhile: its event loop runs while it waits.
    const bool ended = QTest::qWaitFor([&] { return tessary.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(ended) << "the program did not end after the download: " << folder.Read("boxes.txt");
    EXPECT_EQ(tessary.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tessary.exitCode(), 0);
    EXPECT_EQ(folder.Read("boxes.txt"),
              "A new version\n\n--\nDownloading finished, the software will restart to complete update.\n--\n");

    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(folder / "started.txt"); }, 20000));
    EXPECT_EQ(folder.Read("started.txt"), "new\n");
    EXPECT_EQ(folder.Read("tessary"), program.toStdString());
    EXPECT_EQ(folder.Read("data/notes.txt"), "new notes");
    ExpectNothingStaged(folder.path());
    EXPECT_EQ(server.Count("/f/tessary"), 2);
    EXPECT_EQ(server.Count("/f/notes.txt"), 2);
}

// An update that the upgrader gave up on, or a download the program went
// down in, leaves staged files behind: the next start removes them.
TEST(WholeUpdate, AStartRemovesWhatAnAbandonedUpdateLeft) {
    TestApp();
    TempDir folder;
    std::filesystem::copy_file(TESSARY_PROGRAM_DIR "/format.dat", folder / "format.dat");
    std::filesystem::copy(TESSARY_PROGRAM_DIR "/data", folder / "data", std::filesystem::copy_options::recursive);
    folder.Write("Setup.ini", "[Setup]\r\nUpdate=0\r\n");
    folder.Write("data/notes.txt", "old notes");
    folder.Write("Update.txt", TestKey::WithFacts("2.1\nNew\n<download>\nhttp://127.0.0.1:1/f/tessary\n{AppDir}\n"
                                                  "http://127.0.0.1:1/f/notes.txt\n{AppDir}\\data\n",
                                                  {"new program", "new notes"}));
    folder.Write("Update.txt.sig", std::string(64, 's'));
    folder.Write("Update.dat", "tessary\r\n" + (folder / "tessary").string() + "\r\n");
    folder.Write("tessary.update", "new program");
    folder.Write("data/notes.txt.update", "new no");

    ProgramRun run(folder.path());
    QProcess& tessary = run.process;
    ASSERT_TRUE(tessary.waitForStarted(10000));
    const bool cleaned = QTest::qWaitFor([&] { return !std::filesystem::exists(folder / "Update.txt"); }, 30000);
    EXPECT_EQ(tessary.state(), QProcess::Running);
    ASSERT_TRUE(cleaned);
    ExpectNothingStaged(folder.path());
    EXPECT_EQ(folder.Read("data/notes.txt"), "old notes");
    EXPECT_FALSE(std::filesystem::exists(folder / "tessary"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(folder / "started.txt"); }, 10000));
    EXPECT_EQ(folder.Read("started.txt"), "old\n");
}

}  // namespace
}  // namespace tessary
