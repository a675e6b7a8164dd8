#include <gtest/gtest.h>

#include <QTest>

#include "app/ui/logo_flash.h"
#include "qt_app.h"

namespace tessary {
namespace {

TEST(SplashWindow, ClosesItselfAndKeepsItsSize) {
    TestApp();
    Tlogo_flash splash;
    EXPECT_EQ(splash.size(), QSize(450, 227));
    EXPECT_EQ(splash.Timer1->interval(), 30);
    EXPECT_EQ(splash.Timer2->interval(), 2000);
    splash.show();
    QTest::mousePress(&splash, Qt::LeftButton);
    EXPECT_TRUE(splash.Timer2->isActive());
    QTest::mouseRelease(&splash, Qt::LeftButton);
    EXPECT_TRUE(splash.Timer1->isActive());
    EXPECT_TRUE(splash.fade().fadingOut());
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 3000);
}

}  // namespace
}  // namespace tessary
