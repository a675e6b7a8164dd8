#include "platform/ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "qt_app.h"
#include "test_dir.h"

namespace tessary {
namespace {

TEST(TypedFileNames, QuotedNamesOrTheWholeText) {
    EXPECT_EQ(TypedFileNames(QStringLiteral("clip.mp4")), QStringList{QStringLiteral("clip.mp4")});
    EXPECT_EQ(TypedFileNames(QStringLiteral("\"a b.mp4\" \"c.flv\"")),
              (QStringList{QStringLiteral("a b.mp4"), QStringLiteral("c.flv")}));
    EXPECT_TRUE(TypedFileNames(QStringLiteral("  ")).isEmpty());
}

TEST(OpenFilesDialog, EveryTypedNameThatExistsIsTaken) {
    TestApp();
    TempDir dir;
    dir.Write("one.flv", "x");
    dir.Write("two.mp4", "x");
    dir.Write("three.mkv", "x");
    OpenFilesRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("YouTube Video *.flv (*.flv)");
    request.folder = QString::fromStdString(dir.path().string());
    QTimer::singleShot(200, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("\"one.flv\" \"two.mp4\" \"three.mkv\""));
        QApplication::processEvents();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QStringList files = FileDialogs().OpenFiles(nullptr, request);
    files.sort();
    const QString folder = QString::fromStdString(dir.path().string()) + QLatin1Char('/');
    EXPECT_EQ(files, (QStringList{folder + QStringLiteral("one.flv"), folder + QStringLiteral("three.mkv"),
                                  folder + QStringLiteral("two.mp4")}));
}

}  // namespace
}  // namespace tessary
