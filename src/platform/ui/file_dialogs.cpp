/*
 * Supplies the program's file and folder choosers. FileDialogs() returns an installed service, or
 * else a QFileDialog-based one kept in a function-local static. Its OpenFiles adds any typed names
 * that the dialog's filter hid, using TypedFileNames to split the name box text into names.
 */
#include "platform/ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace tessary {

QStringList TypedFileNames(const QString& text) {
    QStringList names;
    if (!text.contains(QLatin1Char('"'))) {
        if (!text.trimmed().isEmpty()) names << text.trimmed();
        return names;
    }
    // "a.mp4" "b.flv": every quoted name.
    const QStringList parts = text.split(QLatin1Char('"'));
    // Splitting on quotes leaves each quoted name at an odd index: "a.mp4" "b.flv" splits into "",
    // a.mp4, " ", b.flv, "", so i = 1 and i = 3 pick the two names. Empty quotes "" give an empty
    // part, which is skipped.
    for (int i = 1; i < parts.size(); i += 2) {
        if (!parts[i].isEmpty()) names << parts[i];
    }
    return names;
}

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
        QStringList files = dialog.selectedFiles();
        // The dialog selects only the typed names its filter shows; every
        // other typed name that exists is taken too.
        if (const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QDir folder = dialog.directory();
            for (const QString& name : TypedFileNames(edit->text())) {
                // Relative names resolve against the folder the dialog shows, and the path is
                // cleaned so the duplicate check compares normalised paths.
                const QString path = QDir::cleanPath(folder.absoluteFilePath(name));
                if (QFileInfo(path).isFile() && !files.contains(path)) files << path;
            }
        }
        return files;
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

// A null g_service, as at start or after SetFileDialogService(nullptr), selects the QFileDialog
// service.
FileDialogService& FileDialogs() { return g_service ? *g_service : QtService(); }

void SetFileDialogService(FileDialogService* service) { g_service = service; }

}  // namespace tessary
