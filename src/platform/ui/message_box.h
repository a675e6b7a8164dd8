#pragma once

#include <QString>

class QWidget;

namespace tessary {

enum class MessageKind { Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Every modal message box of the program goes through this service, so that a
// test can answer the boxes without a person.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual MessageAnswer Show(QWidget* parent, MessageKind kind, const QString& text,
                               MessageButtons buttons) = 0;
};

// The service in use: QMessageBox until another one is installed.
MessageBoxService& MessageBoxes();
// Installs a service (not owned); null restores QMessageBox.
void SetMessageBoxService(MessageBoxService* service);

// Shortcut for MessageBoxes().Show(...).
MessageAnswer ShowMessage(QWidget* parent, MessageKind kind, const QString& text,
                          MessageButtons buttons = MessageButtons::Ok);

}  // namespace tessary
