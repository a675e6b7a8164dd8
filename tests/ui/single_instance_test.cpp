#include "platform/ui/single_instance.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include "qt_app.h"

namespace tessary {
namespace {

QString UniqueName() { return QStringLiteral("TessaryTest_") + QUuid::createUuid().toString(QUuid::Id128); }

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
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// Two starts of the real program: the second hands over to the first and
// ends at once, showing nothing; the first keeps running.
TEST(SingleInstanceProgram, SecondStartEndsAndTheFirstKeepsRunning) {
    TestApp();
    const QString program = QStringLiteral(TESSARY_PROGRAM_DIR "/tessary");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first instance listens once its lock is taken.
    QElapsedTimer timer;
    timer.start();
    bool listening = false;
    while (!listening && timer.elapsed() < 10000) {
        QLocalSocket probe;
        probe.connectToServer(QStringLiteral("Brindle_Tessary"));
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
    QStringList received;
    QStringList events;
    QObject::connect(&first, &SingleInstanceGuard::pathsHandedOver, [&](const QStringList& paths) {
        received = paths;
        events << QStringLiteral("paths");
    });
    QObject::connect(&first, &SingleInstanceGuard::activationRequested, [&] { events << QStringLiteral("activate"); });

    QStringList sent = {QStringLiteral("/media/clip one.flv"), QStringLiteral("/media/100%/a\nb.mp4"),
                        QStringLiteral("/media/Überspielung.mkv")};
    // A long list comes in several pieces.
    for (int i = 0; i < 2000; ++i) sent << QStringLiteral("/media/many/file %1.mp4").arg(i);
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
