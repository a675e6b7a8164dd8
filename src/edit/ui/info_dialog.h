#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tessary {

class DialogReader;
struct MediaInfoTexts;
struct MediaFacts;

// The media information dialog ("Information"): facts of one file read each
// time it is shown. It changes nothing.
//
// The facts are read on a thread of the dialog's own reader, never on the
// dialog's thread: the dialog shows at once with empty fields and only Cancel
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
    // Fills the fields from the facts read of the file at path.
    void FormShow(const std::string& path, const MediaFacts& facts);
    void Fill(const MediaInfoTexts& texts);
    // Whether the facts are being read.
    bool Reading() const { return reading_; }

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
    void done(int result) override;

    std::unique_ptr<DialogReader> reader_;
    std::string path_;
    std::uint64_t readGeneration_ = 0;  // results of reads before the last are dropped
    bool reading_ = false;
    bool filled_ = false;
};

}  // namespace tessary
