/*
 * A fixed-size modal dialog with one line edit that asks for a profile name. AskName fills the
 * edit with a proposal, runs the dialog with exec and hands back the typed text;
 * ProfileNameQuestionOf wraps this as the question the profile settings dialog asks.
 */
#include "profiles/ui/save_profile_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tessary {

SaveProfileDialog::SaveProfileDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("saveProfileDialog"));
    setWindowTitle(QStringLiteral("Save Profile As"));
    setFixedSize(340, 120);
    promptLabel = new QLabel(QStringLiteral("Please enter the name:"), this);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    promptLabel->setGeometry(16, 14, 308, 18);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setGeometry(16, 36, 308, 26);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setGeometry(148, 78, 84, 28);
    // As the default button, OK is what Enter in the edit triggers.
    Button_OK->setDefault(true);
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    Button_cancel->setGeometry(240, 78, 84, 28);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<std::string> SaveProfileDialog::AskName(const std::string& proposed) {
    nameEdit->setText(QString::fromStdString(proposed));
    // The proposal is selected so that typing replaces it.
    nameEdit->selectAll();
    nameEdit->setFocus();
    // exec blocks until OK or Cancel. An accepted empty edit still returns an empty string, not
    // nothing.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return nameEdit->text().toStdString();
}

}  // namespace tessary
