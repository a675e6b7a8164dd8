#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tessary {

class Probe;
struct MediaInfoTexts;

// The media information dialog ("Information"): facts of one file read with
// a probe each time it is shown. It changes nothing.
class InfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent = nullptr);

    // Opens path in probe, fills the fields and shows the dialog modally;
    // the probe is closed afterwards. False, without showing anything, when
    // the file cannot be opened.
    bool Execute(Probe& probe, const std::string& path);
    // Fills the fields from the file open in probe.
    void FormShow(const Probe& probe);
    void Fill(const MediaInfoTexts& texts);

    QLineEdit* fileNameEdit;
    QLineEdit* durationEdit;
    QLineEdit* bitRateEdit;  // overall bit rate
    QLineEdit* folderEdit;
    QPushButton* openButton;
    QLineEdit* sizeEdit;
    QLineEdit* createdEdit;  // creation time
    QLineEdit* videoCodecEdit;
    QLineEdit* pictureSizeEdit;
    QLineEdit* frameRateEdit;
    QLineEdit* audioCodecEdit;
    QLineEdit* audioBitRateEdit;
    QLineEdit* sampleRateEdit;
    QLineEdit* channelsEdit;
    QListWidget* streamList;  // one read-only line per stream
    QPushButton* Button_OK;
    QPushButton* cancelButton;

    void OnOpenClicked();
};

}  // namespace tessary
