/*
 * Checks that the logo flash window keeps a fixed size and timer intervals, and that a click fades
 * it out until it hides itself within three seconds.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/ui/logo_flash.h"
#include "qt_app.h"

namespace tessary {
namespace {

TEST(SplashWindow, ClosesItselfAndKeepsItsSize) {
    TestApp();
    LogoFlash splash;
    EXPECT_EQ(splash.size(), QSize(450, 227));
    EXPECT_EQ(splash.stepTimer->interval(), 30);
    EXPECT_EQ(splash.holdTimer->interval(), 2000);
    splash.show();
    // The hold timer is still running after the press, and the step timer and fade-out are running
    // after the release.
    QTest::mousePress(&splash, Qt::LeftButton);
    EXPECT_TRUE(splash.holdTimer->isActive());
    QTest::mouseRelease(&splash, Qt::LeftButton);
    EXPECT_TRUE(splash.stepTimer->isActive());
    EXPECT_TRUE(splash.fade().fadingOut());
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 3000);
}

}  // namespace
}  // namespace tessary
