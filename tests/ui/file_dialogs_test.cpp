#include "platform/ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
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
    // Types as a user does: into the name field of the dialog once it is the
    // active window and the field has the focus. Without the focus the dialog
    // rewrites the field to the names its list shows (a slow start would
    // otherwise change what this test types).
    QElapsedTimer waited;
    waited.start();
    std::function<void()> type = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (edit) edit->setFocus();
        const bool ready = edit && QApplication::activeWindow() == dialog && edit->hasFocus();
        if (!ready && waited.elapsed() < 20000) {
            QTimer::singleShot(20, type);
            return;
        }
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("\"one.flv\" \"two.mp4\" \"three.mkv\""));
        QApplication::processEvents();
        QMetaObject::invokeMethod(dialog, "accept");
    };
    QTimer::singleShot(0, type);
    QStringList files = FileDialogs().OpenFiles(nullptr, request);
    files.sort();
    const QString folder = QString::fromStdString(dir.path().string()) + QLatin1Char('/');
    EXPECT_EQ(files, (QStringList{folder + QStringLiteral("one.flv"), folder + QStringLiteral("three.mkv"),
                                  folder + QStringLiteral("two.mp4")}))
        << files.join(QLatin1Char('|')).toStdString();
}

}  // namespace
}  // namespace tessary
