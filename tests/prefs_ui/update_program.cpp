// The program as it starts, for the whole-update test: the real start-up,
// with its program folder taken from TESSARY_TEST_PROGRAM_FOLDER and every
// message box answered "OK" and noted in boxes.txt there.
#include <QApplication>
#include <QFile>

#include "app/ui/app_start.h"
#include "platform/program_folder.h"
#include "platform/ui/message_box.h"

namespace {

class NotedOk : public tessary::MessageBoxService {
public:
    explicit NotedOk(QString file) : file_(std::move(file)) {}
    tessary::MessageAnswer Show(QWidget*, tessary::MessageKind, const QString& text,
                                tessary::MessageButtons) override {
        QFile out(file_);
        if (out.open(QIODevice::Append)) out.write(text.toUtf8() + "\n--\n");
        return tessary::MessageAnswer::Ok;
    }

private:
    QString file_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("TESSARY_TEST_PROGRAM_FOLDER");
    if (folder.isEmpty()) return 2;
    tessary::SetProgramFolder(folder.toStdString());
    NotedOk boxes(folder + QStringLiteral("/boxes.txt"));
    tessary::SetMessageBoxService(&boxes);
    const int code = tessary::RunTessary(app);
    tessary::SetMessageBoxService(nullptr);
    return code;
}
