#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace tessary {

class Probe;
struct MediaInfoTexts;

// The media information dialog ("Information"): facts of one file read with
// a probe each time it is shown. It changes nothing.
class TForm_info : public QDialog {
    Q_OBJECT
public:
    explicit TForm_info(QWidget* parent = nullptr);

    // Opens path in probe, fills the fields and shows the dialog modally;
    // the probe is closed afterwards. False, without showing anything, when
    // the file cannot be opened.
    bool Execute(Probe& probe, const std::string& path);
    // Fills the fields from the file open in probe.
    void FormShow(const Probe& probe);
    void Fill(const MediaInfoTexts& texts);

    QLineEdit* Edit1;   // file name
    QLineEdit* Edit2;   // duration
    QLineEdit* Edit3;   // overall bit rate
    QLineEdit* edit4;   // folder
    QPushButton* bsSkinButton1;  // "Open"
    QLineEdit* edit5;   // size
    QLineEdit* edit6;   // creation time
    QLineEdit* edit7;   // video codec
    QLineEdit* edit8;   // picture size
    QLineEdit* edit9;   // frame rate
    QLineEdit* edit10;  // audio codec
    QLineEdit* edit11;  // audio bit rate
    QLineEdit* edit12;  // sample rate
    QLineEdit* edit13;  // channels
    QPushButton* Button_OK;
    QPushButton* bsSkinButton2;  // "Cancel"

    void bsSkinButton1Click();
};

}  // namespace tessary
