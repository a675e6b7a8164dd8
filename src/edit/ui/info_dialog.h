#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tessary {

class ProbePool;
struct MediaInfoTexts;
struct ProbeOutcome;

// The media information dialog ("Information"): facts of one file read each
// time it is shown. It changes nothing.
//
// The facts are read on a thread of the dialog's own reader, never on the
// dialog's: the dialog shows at once with empty fields and only Cancel
// enabled, and fills in when the facts come. A file that cannot be read
// closes it without a word; one that gives no sign of life for the read
// deadline is named as a file that does not answer. Cancel gives the read
// up at once.
class InfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent = nullptr);
    ~InfoDialog() override;

    // Shows the dialog modally on the file at path and fills its fields
    // once its facts are read. False when the file could not be read.
    bool Execute(const std::string& path);
    // Fills the fields from the facts read of a file.
    void FormShow(const ProbeOutcome& read);
    void Fill(const MediaInfoTexts& texts);
    // Whether the facts are being read.
    bool Reading() const { return readId_ != 0; }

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

private:
    void OnRead(const ProbeOutcome& read);
    void done(int result) override;

    std::unique_ptr<ProbePool> reader_;
    std::uint64_t readId_ = 0;  // of the read in progress; 0 when none
    bool filled_ = false;
};

}  // namespace tessary
