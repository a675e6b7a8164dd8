#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tessary {

// What an open-file dialog asks for.
struct OpenFilesRequest {
    QString title;
    // Qt filter text, entries separated by ";;".
    QString filter;
    QString folder;
};

// The file and folder choosers of the program. Tests install their own
// service that answers without a window.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Multiple selection of existing files; empty when cancelled.
    virtual QStringList OpenFiles(QWidget* parent, const OpenFilesRequest& request) = 0;
    // A folder; empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& folder) = 0;
};

// The names typed into a file dialog's name box: each quoted name, or the
// whole text when it holds no quote.
QStringList TypedFileNames(const QString& text);

FileDialogService& FileDialogs();
// Installs a service (not owned); null restores the QFileDialog one.
void SetFileDialogService(FileDialogService* service);

}  // namespace tessary
