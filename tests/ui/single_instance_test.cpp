#include "platform/ui/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include "qt_app.h"
#include "test_dir.h"

namespace tessary {
namespace {

QString UniqueName() { return QStringLiteral("TessaryTest_") + QUuid::createUuid().toString(QUuid::Id128); }

// A runtime folder of its own, as the desktop makes one: owner-only.
QString PrivateFolderOf(const TempDir& folder) {
    const QString path = QString::fromStdString(folder.path().string());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(SingleInstanceGuard, SecondGuardActivatesTheFirst) {
    TestApp();
    const QString name = UniqueName();
    SingleInstanceGuard first(name);
    ASSERT_TRUE(first.TryAcquire());
    int activations = 0;
    QObject::connect(&first, &SingleInstanceGuard::activationRequested, [&] { ++activations; });

    SingleInstanceGuard second(name);
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(second.ActivateRunning());

    QElapsedTimer timer;
    timer.start();
    while (activations == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstanceGuard, LockIsFreeAgainAfterTheFirstEnds) {
    TestApp();
    const QString name = UniqueName();
    {
        SingleInstanceGuard first(name);
        ASSERT_TRUE(first.TryAcquire());
    }
    SingleInstanceGuard next(name);
    EXPECT_TRUE(next.TryAcquire());
    // Nobody else listens: asking for activation reaches no one.
    SingleInstanceGuard third(name);
    EXPECT_FALSE(third.TryAcquire());
}

TEST(SingleInstanceGuard, NoRunningInstanceMeansNoActivation) {
    TestApp();
    SingleInstanceGuard lone(UniqueName());
    EXPECT_FALSE(lone.ActivateRunning(200));
    EXPECT_FALSE(lone.HandOverError().isEmpty());
}

// Two users on one machine share the temporary folder but not their runtime
// folders: each start's files reach its own user's window, and nothing of
// either lies in the shared folder.
TEST(SingleInstanceGuard, EachUsersStartsReachTheirOwnWindow) {
    TestApp();
    TempDir runtimeOne;
    TempDir runtimeTwo;
    const QString name = UniqueName();
    SingleInstanceGuard firstOne(name, PrivateFolderOf(runtimeOne));
    SingleInstanceGuard firstTwo(name, PrivateFolderOf(runtimeTwo));
    ASSERT_TRUE(firstOne.TryAcquire());
    ASSERT_TRUE(firstTwo.TryAcquire());
    QByteArrayList receivedOne;
    QByteArrayList receivedTwo;
    QObject::connect(&firstOne, &SingleInstanceGuard::pathsHandedOver, [&](const QByteArrayList& p) { receivedOne += p; });
    QObject::connect(&firstTwo, &SingleInstanceGuard::pathsHandedOver, [&](const QByteArrayList& p) { receivedTwo += p; });

    SingleInstanceGuard laterOne(name, PrivateFolderOf(runtimeOne));
    SingleInstanceGuard laterTwo(name, PrivateFolderOf(runtimeTwo));
    EXPECT_FALSE(laterOne.TryAcquire());
    EXPECT_FALSE(laterTwo.TryAcquire());
    EXPECT_TRUE(laterTwo.HandOver({QStringLiteral("/home/two/b.mp4")})) << laterTwo.HandOverError().toStdString();
    EXPECT_TRUE(laterOne.HandOver({QStringLiteral("/home/one/a.mp4")})) << laterOne.HandOverError().toStdString();

    QElapsedTimer timer;
    timer.start();
    while ((receivedOne.isEmpty() || receivedTwo.isEmpty()) && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(receivedOne, QByteArrayList{"/home/one/a.mp4"});
    EXPECT_EQ(receivedTwo, QByteArrayList{"/home/two/b.mp4"});
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(name)));
    // Only the owner may connect to the socket.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(firstOne.SocketPath()) & others, QFileDevice::Permissions{});
    EXPECT_TRUE(firstOne.SocketPath().startsWith(PrivateFolderOf(runtimeOne)));
}

// The lock taken by an instance that does not listen: the hand-over fails
// within its time and says why.
TEST(SingleInstanceGuard, AHandOverNobodyTakesFailsWithAReason) {
    TestApp();
    TempDir runtime;
    const QString name = UniqueName();
    QLockFile lock(QDir(PrivateFolderOf(runtime)).filePath(name + QStringLiteral(".lock")));
    ASSERT_TRUE(lock.tryLock(0));
    SingleInstanceGuard later(name, PrivateFolderOf(runtime));
    EXPECT_FALSE(later.TryAcquire());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(later.HandOver({QStringLiteral("/media/a.mp4")}, 500));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(later.HandOverError().isEmpty());
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

QProcessEnvironment ProgramEnvironment(const QString& runtimeFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    // The started program keeps its task list there, not in the user's
    // state folder (these starts are killed, which leaves it behind).
    environment.insert(QStringLiteral("XDG_STATE_HOME"), runtimeFolder + QStringLiteral("/state"));
    return environment;
}

// Two starts of the real program: the second hands over to the first and
// ends at once, showing nothing; the first keeps running.
TEST(SingleInstanceProgram, SecondStartEndsAndTheFirstKeepsRunning) {
    TestApp();
    TempDir runtime;
    const QString program = QStringLiteral(TESSARY_PROGRAM_DIR "/tessary");
    const QProcessEnvironment environment = ProgramEnvironment(PrivateFolderOf(runtime));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first instance listens once its lock is taken, in the user's
    // runtime folder.
    QElapsedTimer timer;
    timer.start();
    bool listening = false;
    while (!listening && timer.elapsed() < 10000) {
        QLocalSocket probe;
        probe.connectToServer(QString::fromStdString((runtime / "Brindle_Tessary.socket").string()));
        listening = probe.waitForConnected(100);
        if (!listening) QThread::msleep(100);
    }
    ASSERT_TRUE(listening);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

// A start that finds the lock taken but nobody to hand its files to says so,
// on standard error and in a message box, and does not claim success.
TEST(SingleInstanceProgram, AStartThatCannotReachTheRunningOneSaysSo) {
    TestApp();
    TempDir runtime;
    const QString folder = PrivateFolderOf(runtime);
    // The lock is held (by this test) and nobody listens.
    QLockFile lock(QDir(folder).filePath(QStringLiteral("Brindle_Tessary.lock")));
    ASSERT_TRUE(lock.tryLock(0));
    QProcess start;
    start.setProcessEnvironment(ProgramEnvironment(folder));
    start.start(QStringLiteral(TESSARY_PROGRAM_DIR "/tessary"), {QStringLiteral("/media/holiday clip.mp4")});
    ASSERT_TRUE(start.waitForStarted(5000));
    QByteArray errors;
    QElapsedTimer timer;
    timer.start();
    while (!errors.contains("holiday clip.mp4") && start.state() == QProcess::Running && timer.elapsed() < 20000) {
        start.waitForReadyRead(200);
        errors += start.readAllStandardError();
    }
    errors += start.readAllStandardError();
    EXPECT_TRUE(errors.contains("could not be reached")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("/media/holiday clip.mp4")) << errors.toStdString();
    // The message box waits for the user; the process has not ended as if
    // all went well.
    if (start.state() == QProcess::Running) {
        start.kill();
        start.waitForFinished(5000);
    } else {
        EXPECT_NE(start.exitCode(), 0);
    }
}

}  // namespace
}  // namespace tessary

#include "platform/ui/library_check.h"

namespace tessary {
namespace {

// Every encoder and muxer the profiles name is in the installed libraries,
// which are the ones the program was built against.
TEST(LibraryCheck, InstalledLibrariesHaveEverythingTheProfilesUse) {
    const LibraryCheckResult result = CheckMediaLibraries();
    std::string missing;
    for (const std::string& item : result.missing) missing += item + "; ";
    EXPECT_TRUE(result.ok) << missing;
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// Paths with spaces, line breaks and percent signs arrive as they were sent,
// before the activation.
TEST(SingleInstanceGuard, HandedOverPathsArriveWholeBeforeTheActivation) {
    TestApp();
    const QString name = UniqueName();
    SingleInstanceGuard first(name);
    ASSERT_TRUE(first.TryAcquire());
    QByteArrayList received;
    QStringList events;
    QObject::connect(&first, &SingleInstanceGuard::pathsHandedOver, [&](const QByteArrayList& paths) {
        received = paths;
        events << QStringLiteral("paths");
    });
    QObject::connect(&first, &SingleInstanceGuard::activationRequested, [&] { events << QStringLiteral("activate"); });

    // A name that is no UTF-8 (from an older system) keeps its bytes.
    QByteArrayList sent = {"/media/clip one.flv", "/media/100%/a\nb.mp4", QStringLiteral("/media/Überspielung.mkv").toUtf8(),
                           "/media/bad\xff\xfe.mp4"};
    // A long list comes in several pieces.
    for (int i = 0; i < 2000; ++i) sent << QStringLiteral("/media/many/file %1.mp4").arg(i).toUtf8();
    SingleInstanceGuard second(name);
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(second.HandOver(sent));

    QElapsedTimer timer;
    timer.start();
    while (events.size() < 2 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(events, (QStringList{QStringLiteral("paths"), QStringLiteral("activate")}));
    EXPECT_EQ(received, sent);
}

}  // namespace
}  // namespace tessary
