#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessary {

// "Save Profile As": asks the name of a new user profile.
class TForm_SavePro : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SavePro(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_cancel = nullptr;
};

}  // namespace tessary
