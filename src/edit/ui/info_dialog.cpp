/*
 * Builds the fixed-layout Information dialog and reads one file's facts on a DialogReader each
 * time it is shown. Execute blanks the fields, disables Open and OK, and posts a job that opens
 * the file with a Probe and returns a closure; that closure fills the fields through FormShow and
 * Fill, or rejects when no facts came. readGeneration_ ties each closure, and the reader's stall
 * callback, to one showing. Execute and done both raise it, so anything left from an earlier
 * showing or a given-up read returns without touching the dialog.
 */
#include "edit/ui/info_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <optional>

#include "edit/media_info.h"
#include "edit/ui/dialog_reader.h"
#include "platform/media/probe.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"

namespace tessary {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Puts the caption at x 14 and the read-only field at x 134, both at height y inside owner; the
// default width of 300 ends the field at x 434, within the 458-wide group.
QLineEdit* Field(QWidget* owner, const char* name, const char* caption, int y, int width = 300) {
    auto* label = new QLabel(QString::fromLatin1(caption), owner);
    label->setGeometry(14, y, 118, 24);
    auto* field = new QLineEdit(owner);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setGeometry(134, y, width, 24);
    return field;
}

QGroupBox* Group(QWidget* owner, const char* title, int y, int height) {
    auto* group = new QGroupBox(QString::fromLatin1(title), owner);
    group->setGeometry(12, y, 458, height);
    return group;
}

}  // namespace

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("infoDialog"));
    setWindowTitle(QStringLiteral("Information"));
    // The title bar has no close button, so the dialog ends through OK, Cancel or Escape, each of
    // which reaches done.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(482, 672);

    QGroupBox* file = Group(this, "File", 8, 210);
    fileNameEdit = Field(file, "fileNameEdit", "File name:", 26);
    durationEdit = Field(file, "durationEdit", "Duration:", 56);
    bitRateEdit = Field(file, "bitRateEdit", "Bit rate:", 86);
    // Narrower than the other fields, ending at x 370, to leave room for the Open button at x 376.
    folderEdit = Field(file, "folderEdit", "Folder:", 116, 236);
    openButton = new QPushButton(QStringLiteral("Open"), file);
    openButton->setObjectName(QStringLiteral("openButton"));
    openButton->setGeometry(376, 115, 58, 26);
    // Focus on Open never makes it the button that Enter presses.
    openButton->setAutoDefault(false);
    sizeEdit = Field(file, "sizeEdit", "Size:", 146);
    createdEdit = Field(file, "createdEdit", "Created:", 176);

    QGroupBox* video = Group(this, "Video", 226, 120);
    videoCodecEdit = Field(video, "videoCodecEdit", "Codec:", 26);
    pictureSizeEdit = Field(video, "pictureSizeEdit", "Picture size:", 56);
    frameRateEdit = Field(video, "frameRateEdit", "Frame rate:", 86);

    QGroupBox* audio = Group(this, "Audio", 354, 150);
    audioCodecEdit = Field(audio, "audioCodecEdit", "Codec:", 26);
    audioBitRateEdit = Field(audio, "audioBitRateEdit", "Bit rate:", 56);
    sampleRateEdit = Field(audio, "sampleRateEdit", "Sample rate:", 86);
    channelsEdit = Field(audio, "channelsEdit", "Channels:", 116);

    // Every stream of the file, one line each; the fields above show the
    // first picture and the first sound.
    QGroupBox* streams = Group(this, "Streams", 512, 114);
    streamList = new QListWidget(streams);
    streamList->setObjectName(QStringLiteral("streamList"));
    streamList->setGeometry(12, 24, 434, 80);
    streamList->setSelectionMode(QAbstractItemView::NoSelection);
    streamList->setFocusPolicy(Qt::NoFocus);
    streamList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setGeometry(282, 636, 90, 27);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(380, 636, 90, 27);

    connect(openButton, &QPushButton::clicked, this, &InfoDialog::OnOpenClicked);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

InfoDialog::~InfoDialog() = default;

bool InfoDialog::Execute(const std::string& path) {
    // Each showing gets a new number; every callback compares it with readGeneration_ and stops
    // once a later Execute or done has raised it.
    const std::uint64_t generation = ++readGeneration_;
    // A reader of an earlier showing, stuck or not, is given up.
    reader_ = std::make_unique<DialogReader>(this, [this, generation] {
        // Only the current showing reports a stall: it drops the reader, names the file as not
        // answering and closes the dialog.
        if (generation != readGeneration_) return;
        reader_.reset();
        reading_ = false;
        ShowMessage(this, MessageKind::Warning, DoesNotAnswerText(path_));
        reject();
    });
    // path_ is set before the blank Fill, so the stall message and FormShow use this showing's
    // path; filled_ stays false until facts arrive, and Execute returns it.
    path_ = path;
    reading_ = true;
    filled_ = false;
    Fill(MediaInfoTexts{});
    for (QWidget* control : {static_cast<QWidget*>(openButton), static_cast<QWidget*>(Button_OK)}) {
        control->setEnabled(false);
    }
    // The job only probes and closes the file; all widget work is left to the closure it returns.
    reader_->Post([this, generation, path](Probe& probe, ReadGuard& guard) -> std::function<void()> {
        // Shared so that the result is carried into the returned closure after the job itself has
        // ended.
        auto facts = std::make_shared<std::optional<MediaFacts>>();
        if (probe.Open(path, &guard)) *facts = probe.Facts();
        probe.Close();
        return [this, generation, facts] {
            if (generation != readGeneration_) return;
            reading_ = false;
            reader_.reset();
            // An unreadable file closes the dialog with no message, and Execute returns false.
            if (!*facts) {
                reject();
                return;
            }
            FormShow(path_, **facts);
            filled_ = true;
            openButton->setEnabled(true);
            Button_OK->setEnabled(true);
        };
    });
    // Blocks until done; the read's closure or stall callback runs while exec is waiting.
    exec();
    return filled_;
}

void InfoDialog::done(int result) {
    // A read still going is given up at once.
    ++readGeneration_;
    reader_.reset();
    reading_ = false;
    QDialog::done(result);
}

void InfoDialog::FormShow(const std::string& path, const MediaFacts& facts) {
    Fill(FormatMediaInfo(path, facts, CreationTimeOf(path)));
}

void InfoDialog::Fill(const MediaInfoTexts& t) {
    fileNameEdit->setText(Q(t.fileName));
    durationEdit->setText(Q(t.duration));
    bitRateEdit->setText(Q(t.bitRate));
    folderEdit->setText(Q(t.folder));
    sizeEdit->setText(Q(t.size));
    createdEdit->setText(Q(t.created));
    videoCodecEdit->setText(Q(t.videoCodec));
    pictureSizeEdit->setText(Q(t.pictureSize));
    frameRateEdit->setText(Q(t.frameRate));
    audioCodecEdit->setText(Q(t.audioCodec));
    audioBitRateEdit->setText(Q(t.audioBitRate));
    sampleRateEdit->setText(Q(t.sampleRate));
    channelsEdit->setText(Q(t.channels));
    streamList->clear();
    for (const std::string& line : t.streams) {
        auto* item = new QListWidgetItem(Q(line), streamList);
        item->setToolTip(Q(line));  // a long title may not fit the line
    }
    // Moves every field back to its first character, so a long text shows its beginning rather
    // than its end.
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->setCursorPosition(0);
}

void InfoDialog::OnOpenClicked() {
    OpenWithShell(folderEdit->text());
}

}  // namespace tessary
