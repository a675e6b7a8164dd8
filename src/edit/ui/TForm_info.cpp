/*
 * Shows read-only facts about one media file. Execute opens the path in the caller's probe and
 * closes the probe again whether the open fails or the dialog ends. FormShow passes the probe's
 * path, its facts and the file's creation time to FormatMediaInfo, and Fill copies the resulting
 * texts into the fields. OK and Cancel both only close the dialog. The Open button hands the
 * folder field's text to OpenWithShell.
 */
#include "edit/ui/TForm_info.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "edit/media_info.h"
#include "platform/media/probe.h"
#include "platform/ui/desktop.h"

namespace tessary {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Each field is a caption at x 14 with a read-only line edit at x 134 on the same row, 300 wide
// unless a width is given.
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

TForm_info::TForm_info(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_info"));
    setWindowTitle(QStringLiteral("Information"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(482, 550);

    QGroupBox* file = Group(this, "File", 8, 210);
    Edit1 = Field(file, "Edit1", "File name:", 26);
    Edit2 = Field(file, "Edit2", "Duration:", 56);
    Edit3 = Field(file, "Edit3", "Bit rate:", 86);
    // This field is narrowed to 236 (ending at 370) to leave room for the Open button at 376.
    edit4 = Field(file, "edit4", "Folder:", 116, 236);
    bsSkinButton1 = new QPushButton(QStringLiteral("Open"), file);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    bsSkinButton1->setGeometry(376, 115, 58, 26);
    // Keeps Open from becoming the dialog's default button, which Enter would press.
    bsSkinButton1->setAutoDefault(false);
    edit5 = Field(file, "edit5", "Size:", 146);
    edit6 = Field(file, "edit6", "Created:", 176);

    QGroupBox* video = Group(this, "Video", 226, 120);
    edit7 = Field(video, "edit7", "Codec:", 26);
    edit8 = Field(video, "edit8", "Picture size:", 56);
    edit9 = Field(video, "edit9", "Frame rate:", 86);

    QGroupBox* audio = Group(this, "Audio", 354, 150);
    edit10 = Field(audio, "edit10", "Codec:", 26);
    edit11 = Field(audio, "edit11", "Bit rate:", 56);
    edit12 = Field(audio, "edit12", "Sample rate:", 86);
    edit13 = Field(audio, "edit13", "Channels:", 116);

    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setGeometry(282, 514, 90, 27);
    bsSkinButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    bsSkinButton2->setGeometry(380, 514, 90, 27);

    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_info::bsSkinButton1Click);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bsSkinButton2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TForm_info::Execute(Probe& probe, const std::string& path) {
    // Pending events are handled before the probe starts opening the file.
    QApplication::processEvents();
    if (!probe.Open(path)) {
        // The probe is closed even when the open failed, so no half-open state is left behind.
        probe.Close();
        return false;
    }
    FormShow(probe);
    exec();
    // The probe is closed however the dialog was ended.
    probe.Close();
    return true;
}

void TForm_info::FormShow(const Probe& probe) {
    Fill(FormatMediaInfo(probe.Path(), probe.Facts(), CreationTimeOf(probe.Path())));
}

void TForm_info::Fill(const MediaInfoTexts& t) {
    Edit1->setText(Q(t.fileName));
    Edit2->setText(Q(t.duration));
    Edit3->setText(Q(t.bitRate));
    edit4->setText(Q(t.folder));
    edit5->setText(Q(t.size));
    edit6->setText(Q(t.created));
    edit7->setText(Q(t.videoCodec));
    edit8->setText(Q(t.pictureSize));
    edit9->setText(Q(t.frameRate));
    edit10->setText(Q(t.audioCodec));
    edit11->setText(Q(t.audioBitRate));
    edit12->setText(Q(t.sampleRate));
    edit13->setText(Q(t.channels));
    // Each field scrolls back to its start, so long paths and names show their beginning.
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->setCursorPosition(0);
}

void TForm_info::bsSkinButton1Click() {
    // The folder is taken from the field's text as shown.
    OpenWithShell(edit4->text());
}

}  // namespace tessary
