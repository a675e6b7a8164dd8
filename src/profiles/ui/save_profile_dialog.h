#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessary {

// "Save Profile As": asks the name of a new user profile.
class SaveProfileDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaveProfileDialog(QWidget* parent = nullptr);

    QLabel* promptLabel = nullptr;
    QLineEdit* nameEdit = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_cancel = nullptr;

    // Shows the dialog with the proposed name selected; the name typed, or
    // nothing when the user cancels.
    std::optional<std::string> AskName(const std::string& proposed);
};

// The dialog as the question the profile settings dialog asks.
inline std::function<std::optional<std::string>(const std::string&)> ProfileNameQuestionOf(SaveProfileDialog* dialog) {
    return [dialog](const std::string& proposed) { return dialog->AskName(proposed); };
}

}  // namespace tessary
