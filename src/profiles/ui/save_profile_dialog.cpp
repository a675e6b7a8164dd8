#include "profiles/ui/save_profile_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tessary {

TForm_SavePro::TForm_SavePro(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_SavePro"));
    setWindowTitle(QStringLiteral("Save Profile As"));
    setFixedSize(340, 120);
    Label1 = new QLabel(QStringLiteral("Please enter the name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 14, 308, 18);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(16, 36, 308, 26);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setGeometry(148, 78, 84, 28);
    Button_OK->setDefault(true);
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    Button_cancel->setGeometry(240, 78, 84, 28);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<std::string> TForm_SavePro::AskName(const std::string& proposed) {
    Edit1->setText(QString::fromStdString(proposed));
    Edit1->selectAll();
    Edit1->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Edit1->text().toStdString();
}

}  // namespace tessary
