#include "platform/ui/file_dialogs.h"

#include <QFileDialog>

namespace tessary {
namespace {

class QtFileDialogService final : public FileDialogService {
public:
    QStringList OpenFiles(QWidget* parent, const OpenFilesRequest& request) override {
        QFileDialog dialog(parent, request.title, request.folder, request.filter);
        // Multiple selection of existing files, no read-only box, resizable.
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(true);
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }

    QString ChooseFolder(QWidget* parent, const QString& title, const QString& folder) override {
        return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
    }
};

QtFileDialogService& QtService() {
    static QtFileDialogService service;
    return service;
}
FileDialogService* g_service = nullptr;  // UI thread only

}  // namespace

FileDialogService& FileDialogs() { return g_service ? *g_service : QtService(); }

void SetFileDialogService(FileDialogService* service) { g_service = service; }

}  // namespace tessary
