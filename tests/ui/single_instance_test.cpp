#include "platform/ui/single_instance.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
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
