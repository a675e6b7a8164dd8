/*
 * A Preferences dialog whose controls write each change straight to the settings as it happens,
 * not on OK. Construction builds the controls, hooks the snapshot settings and fills the controls
 * from the settings with signals blocked. It then snapshots what they show and registers the
 * dialog as the program's Preferences object. The Put functions set a control so that its handler
 * runs whether or not the value changes. Cancel, Escape and closing use them to put back the
 * snapshot, which is retaken each time the dialog is shown or becomes active.
 */
#include "prefs/ui/TForm_Preferences.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QSignalBlocker>
#include <cmath>

#include "core/settings.h"
#include "platform/program_folder.h"
#include "platform/ui/desktop.h"
#include "platform/ui/file_dialogs.h"

namespace tessary {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QLabel* Caption(QWidget* owner, const char* text, int left, int top, int width = 110) {
    auto* label = new QLabel(QString::fromLatin1(text), owner);
    label->setGeometry(left, top, width, 22);
    return label;
}

QPushButton* Button(QWidget* owner, const char* caption, const char* name, const QRect& geometry) {
    auto* button = new QPushButton(QString::fromLatin1(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QComboBox* Box(QWidget* owner, const char* name, const QStringList& items, const QRect& geometry) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setGeometry(geometry);
    return box;
}

QLineEdit* ReadOnlyEdit(QWidget* owner, const char* name, const QRect& geometry) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setGeometry(geometry);
    return edit;
}

// Returns value when it lies in 0..last, else fallback: InRange(7, 5, 3) is 3 and InRange(-1, 2,
// 1) is 1.
int InRange(std::int64_t value, int last, int fallback) {
    return value >= 0 && value <= last ? static_cast<int>(value) : fallback;
}

// A box position put by the program: its handler runs even when the position
// does not change.
void PutIndex(QComboBox* box, int position, void (TForm_Preferences::*handler)(), TForm_Preferences* form) {
    // Setting a combo box to the index it already has emits no currentIndexChanged, so the handler
    // is called by hand.
    if (box->currentIndex() == position) (form->*handler)();
    else box->setCurrentIndex(position);  // the change signal runs the handler
}

}  // namespace

TForm_Preferences::TForm_Preferences(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_Preferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    setFixedSize(500, 470);
    Build();
    // Must come before ReadSettings, which reads the snapshot folder, format and count through
    // snapshots_.
    UseSnapshotSettings(ownSnapshots_);
    ReadSettings();
    // Taken after ReadSettings, so the first Cancel point holds the stored values.
    TakeSnapshot();
    // Registered last, once the controls hold their values.
    SetPreferences(this);
}

TForm_Preferences::~TForm_Preferences() {
    // Another dialog may have registered since; only this dialog's own registration is cleared.
    if (&Preferences() == this) SetPreferences(nullptr);
}

void TForm_Preferences::Build() {
    Caption(this, "After Done:", 20, 16, 90);
    ComboBox1 = Box(this, "ComboBox1",
                    {"No Action", "Exit", "Open Destination Folder", "Exit and Open Destinaltion Folder",
                     "Restart Computer", "Shut Down"},
                    QRect(110, 14, 250, 24));

    grpPriority = new QGroupBox(QStringLiteral("Thread Priority"), this);
    grpPriority->setObjectName(QStringLiteral("grpPriority"));
    grpPriority->setGeometry(14, 48, 472, 58);
    // Button ids 0 to 5 equal the stored ThreadMode positions, so checkedId() is the value to
    // store and button(ThreadMode) the one to check.
    priorityButtons = new QButtonGroup(this);
    const char* priorities[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
    for (int i = 0; i < 6; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(priorities[i]), grpPriority);
        radio->setObjectName(QStringLiteral("Priority_%1").arg(i));
        radio->setGeometry(12 + i * 76, 24, 74, 24);
        priorityButtons->addButton(radio, i);
    }

    auto* snapshot = new QGroupBox(QStringLiteral("Snapshot"), this);
    snapshot->setGeometry(14, 114, 472, 118);
    Caption(snapshot, "Snapshot Folder:", 12, 24);
    Edit2 = ReadOnlyEdit(snapshot, "Edit2", QRect(122, 24, 220, 24));
    Button_snapshot = Button(snapshot, "...", "Button_snapshot", QRect(346, 24, 34, 24));
    Button_open = Button(snapshot, "Open", "Button_open", QRect(386, 24, 72, 24));
    Caption(snapshot, "Format:", 12, 54);
    ComboBox2 = Box(snapshot, "ComboBox2",
                    {"JPEG (High Quality)", "Windows Bitmap BMP", "Tagged Graphics TGA",
                     "Tagged Image File Format TIFF", "Graphics Interchange Format GIF ",
                     "Portable Network Graphic PNG"},
                    QRect(122, 54, 258, 24));
    Caption(snapshot, "Statistics:", 12, 84);
    Edit4 = ReadOnlyEdit(snapshot, "Edit4", QRect(122, 84, 100, 24));
    Button_zero = Button(snapshot, "Zero", "Button_zero", QRect(226, 84, 60, 24));

    auto* sound = new QGroupBox(QStringLiteral("Sound"), this);
    sound->setGeometry(14, 240, 472, 84);
    Sound_complete = new QCheckBox(QStringLiteral("Play sound then the conversion finished."), sound);
    Sound_complete->setObjectName(QStringLiteral("Sound_complete"));
    Sound_complete->setGeometry(12, 22, 440, 24);
    Edit3 = ReadOnlyEdit(sound, "Edit3", QRect(12, 50, 368, 24));
    Button_sound = Button(sound, "...", "Button_sound", QRect(386, 50, 34, 24));

    auto* clip = new QGroupBox(QStringLiteral("Clip"), this);
    clip->setGeometry(14, 332, 228, 84);
    Caption(clip, "Mode:", 12, 36, 44);
    Clip_1 = new QRadioButton(QStringLiteral("Accuracy"), clip);
    Clip_1->setObjectName(QStringLiteral("Clip_1"));
    Clip_1->setGeometry(60, 36, 84, 24);
    Clip_2 = new QRadioButton(QStringLiteral("Speed"), clip);
    Clip_2->setObjectName(QStringLiteral("Clip_2"));
    Clip_2->setGeometry(148, 36, 70, 24);

    auto* update = new QGroupBox(QStringLiteral("Update"), this);
    update->setGeometry(250, 332, 236, 84);
    update_check = new QCheckBox(QStringLiteral("Check for updates automatically:"), update);
    update_check->setObjectName(QStringLiteral("update_check"));
    update_check->setGeometry(12, 22, 220, 24);
    ComboBox3 = Box(update, "ComboBox3", {"Every Day", "Every Week", "Every Month"}, QRect(12, 50, 110, 24));
    Button_now = Button(update, "Update Now", "Button_now", QRect(128, 50, 96, 24));

    Button_default = Button(this, "Default", "Button_default", QRect(14, 430, 80, 28));
    Button_ok = Button(this, "OK", "Button_ok", QRect(316, 430, 80, 28));
    Button_cancel = Button(this, "Cancel", "Button_cancel", QRect(406, 430, 80, 28));
    Button_ok->setDefault(true);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    // idToggled fires for the button turned off and for the one turned on; reacting only to the
    // checked one writes the setting once per change.
    connect(priorityButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) grpPriorityClick();
    });
    connect(Button_snapshot, &QPushButton::clicked, this, [this] { Button_snapshotClick(); });
    // textChanged fires on setText too, so text the program puts into these read-only edits still
    // runs their handlers.
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(Button_open, &QPushButton::clicked, this, [this] { Button_openClick(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { Edit4Change(); });
    connect(Button_zero, &QPushButton::clicked, this, [this] { Button_zeroClick(); });
    connect(Sound_complete, &QCheckBox::toggled, this, [this] { Sound_completeClick(); });
    connect(Button_sound, &QPushButton::clicked, this, [this] { Button_soundClick(); });
    connect(Edit3, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
    connect(Clip_1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) Clip_1Click();
    });
    // Both radios call Clip_1Click, which stores Clip_1's state: switching to Speed stores false.
    connect(Clip_2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) Clip_1Click();
    });
    connect(update_check, &QCheckBox::toggled, this, [this] { update_checkClick(); });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] { ComboBox3Change(); });
    connect(Button_default, &QPushButton::clicked, this, [this] { Button_defaultClick(); });
    // OK only closes the dialog: every change was already written when it was made.
    connect(Button_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
}

// Fills the controls from Setup.ini. The values go in quietly: reading the
// settings never writes them back; only the dependent enabled states follow.
void TForm_Preferences::ReadSettings() {
    const Settings settings;
    // With signals blocked, no handler runs, so reading never writes a value back.
    const QSignalBlocker b1(ComboBox1), b2(priorityButtons), b3(Edit2), b4(ComboBox2), b5(Edit4), b6(Sound_complete),
        b7(Edit3), b8(Clip_1), b9(Clip_2), b10(update_check), b11(ComboBox3);
    // The after-done choice is not stored: "No Action" at every start.
    ComboBox1->setCurrentIndex(0);
    // A stored ThreadMode outside 0..5 shows Normal: a stored 9 checks button 3.
    priorityButtons->button(InRange(settings.ThreadMode(), 5, 3))->setChecked(true);
    Edit2->setText(Q(snapshots_->Folder()));
    ComboBox2->setCurrentIndex(snapshots_->FormatPosition());
    Edit4->setText(QString::number(snapshots_->Count()));
    Sound_complete->setChecked(settings.Sound());
    Edit3->setText(Q(settings.SoundFile()));
    (settings.ClipMode() ? Clip_1 : Clip_2)->setChecked(true);
    update_check->setChecked(settings.Update());
    // A stored position outside the list reads as "Every Week".
    ComboBox3->setCurrentIndex(InRange(settings.Autoupdate(), 2, 1));
    // Set by hand because the toggled handlers that keep these states were blocked above.
    Edit3->setEnabled(Sound_complete->isChecked());
    Button_sound->setEnabled(Sound_complete->isChecked());
    ComboBox3->setEnabled(update_check->isChecked());
}

void TForm_Preferences::UseSnapshotSettings(SnapshotSettings& snapshots) {
    // The object is not owned; the dialog keeps only a pointer to it.
    snapshots_ = &snapshots;
    // The object may outlive the dialog or go first (the main window's
    // members go before its child windows): the dialog only listens while
    // it exists and never touches the object when it goes.
    QPointer<TForm_Preferences> self(this);
    // The QPointer turns null when the dialog is destroyed, so a later change to the object calls
    // nothing.
    snapshots_->OnChange = [self] {
        if (self) self->ShowSnapshotValues();
    };
    ShowSnapshotValues();
}

void TForm_Preferences::ShowSnapshotValues() {
    // Blocked so that showing the object's values does not run Edit2Change, ComboBox2Change or
    // Edit4Change, which would write them back.
    const QSignalBlocker b1(Edit2), b2(ComboBox2), b3(Edit4);
    const QString folder = Q(snapshots_->Folder());
    if (Edit2->text() != folder) Edit2->setText(folder);
    if (ComboBox2->currentIndex() != snapshots_->FormatPosition()) {
        ComboBox2->setCurrentIndex(snapshots_->FormatPosition());
    }
    const QString count = QString::number(snapshots_->Count());
    if (Edit4->text() != count) Edit4->setText(count);
}

void TForm_Preferences::TakeSnapshot() {
    // The after-done position is kept here even though it is not stored, so Cancel can put it back
    // through OnAfterDoneChange.
    save_.afterDone = ComboBox1->currentIndex();
    save_.priority = priorityButtons->checkedId();
    save_.snapshotFolder = Edit2->text().toStdString();
    save_.snapshotFormat = ComboBox2->currentIndex();
    save_.soundFile = Edit3->text().toStdString();
    save_.soundOn = Sound_complete->isChecked();
    save_.accuracy = Clip_1->isChecked();
    save_.updateOn = update_check->isChecked();
    save_.interval = ComboBox3->currentIndex();
}

void TForm_Preferences::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A visit starts from what the dialog shows now, also where the window
    // is never made active.
    TakeSnapshot();
}

void TForm_Preferences::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Each time the dialog becomes the active window (also on its return
    // from the folder or sound-file chooser) "Cancel" goes back to what it
    // shows now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) TakeSnapshot();
}

// ---- putting values ----

void TForm_Preferences::PutAfterDone(int position) {
    PutIndex(ComboBox1, position, &TForm_Preferences::ComboBox1Change, this);
}

void TForm_Preferences::PutPriority(int position) {
    // A saved checkedId of -1, meaning no button checked, restores Normal through InRange.
    QAbstractButton* button = priorityButtons->button(InRange(position, 5, 3));
    if (button->isChecked()) grpPriorityClick();
    else button->setChecked(true);
}

void TForm_Preferences::PutSnapshotFolder(const QString& folder) {
    // Same pattern as PutIndex: an equal text emits no textChanged, so the handler is called
    // directly.
    if (Edit2->text() == folder) Edit2Change();
    else Edit2->setText(folder);
}

void TForm_Preferences::PutSnapshotFormat(int position) {
    PutIndex(ComboBox2, position, &TForm_Preferences::ComboBox2Change, this);
}

void TForm_Preferences::PutSnapshotCount(std::int64_t count) {
    const QString text = QString::number(count);
    if (Edit4->text() == text) Edit4Change();
    else Edit4->setText(text);
}

void TForm_Preferences::PutSoundOn(bool on) {
    if (Sound_complete->isChecked() == on) Sound_completeClick();
    else Sound_complete->setChecked(on);
}

void TForm_Preferences::PutSoundFile(const QString& file) {
    if (Edit3->text() == file) Edit3Change();
    else Edit3->setText(file);
}

void TForm_Preferences::PutAccuracy(bool accuracy) {
    QRadioButton* radio = accuracy ? Clip_1 : Clip_2;
    if (radio->isChecked()) Clip_1Click();
    else radio->setChecked(true);
}

void TForm_Preferences::PutUpdateOn(bool on) {
    if (update_check->isChecked() == on) update_checkClick();
    else update_check->setChecked(on);
}

void TForm_Preferences::PutInterval(int position) {
    PutIndex(ComboBox3, position, &TForm_Preferences::ComboBox3Change, this);
}

// ---- handlers ----

void TForm_Preferences::ComboBox1Change() {
    // OnAfterDoneChange may be unset; the position then goes nowhere but remains readable through
    // AfterDonePosition.
    if (OnAfterDoneChange) OnAfterDoneChange(ComboBox1->currentIndex());
}

void TForm_Preferences::grpPriorityClick() { Settings().SetThreadMode(priorityButtons->checkedId()); }

void TForm_Preferences::Button_snapshotClick() {
    // The chooser starts in the default snapshot folder, not the one the edit shows.
    const QString folder = FileDialogs().ChooseFolder(this, QStringLiteral("Snapshot Folder"),
                                                      Q(DefaultFolderPath(DefaultFolder::Snapshot)));
    // A cancelled chooser returns an empty text and leaves the folder as it is.
    if (!folder.isEmpty()) PutSnapshotFolder(folder);
}

// If the object reports the change back through OnChange, ShowSnapshotValues finds the edit equal
// and, with signals blocked, sends nothing back.
void TForm_Preferences::Edit2Change() { snapshots_->SetFolder(Edit2->text().toStdString()); }

void TForm_Preferences::Button_openClick() {
    // Opening makes no folder: the default one is made by the first snapshot.
    OpenWithShell(Edit2->text());
}

void TForm_Preferences::ComboBox2Change() { snapshots_->SetFormatPosition(ComboBox2->currentIndex()); }

void TForm_Preferences::Edit4Change() {
    bool number = false;
    // Text that is no number stores 0, and a fraction is rounded: "12.5" stores 13, since llround
    // rounds halves away from zero.
    const double value = Edit4->text().toDouble(&number);
    snapshots_->SetCount(number ? static_cast<std::int64_t>(std::llround(value)) : 0);
}

// Goes through PutSnapshotCount so the count is stored even when the edit already shows 0.
void TForm_Preferences::Button_zeroClick() { PutSnapshotCount(0); }

void TForm_Preferences::Sound_completeClick() {
    const bool on = Sound_complete->isChecked();
    Edit3->setEnabled(on);
    Button_sound->setEnabled(on);
    Settings().SetSound(on);
}

void TForm_Preferences::Button_soundClick() {
    OpenFilesRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("Wave File *.wav (*.wav)");
    // The chooser opens in the folder of the current sound file.
    request.folder = QFileInfo(Edit3->text()).absolutePath();
    const QStringList files = FileDialogs().OpenFiles(this, request);
    // Only the first of several selected files is taken.
    if (!files.isEmpty()) PutSoundFile(files.front());
}

void TForm_Preferences::Edit3Change() { Settings().SetSoundFile(Edit3->text().toStdString()); }

// Runs for either radio; Clip_1's state decides the stored value.
void TForm_Preferences::Clip_1Click() { Settings().SetClipMode(Clip_1->isChecked()); }

void TForm_Preferences::update_checkClick() {
    const bool on = update_check->isChecked();
    ComboBox3->setEnabled(on);
    Settings().SetUpdate(on);
}

void TForm_Preferences::ComboBox3Change() { Settings().SetAutoupdate(ComboBox3->currentIndex()); }

void TForm_Preferences::Button_defaultClick() {
    // Priority 3 is Normal, and interval 1 is Every Week.
    PutAfterDone(0);
    PutPriority(3);
    PutSnapshotFolder(Q(DefaultFolderPath(DefaultFolder::Snapshot)));
    PutSnapshotFormat(0);
    PutSoundFile(Q(ProgramFolder() + "Complete.wav"));
    PutSoundOn(true);
    PutAccuracy(true);
    PutUpdateOn(true);
    PutInterval(1);
    // The statistics counter stays; so does the dialog.
}

void TForm_Preferences::Button_cancelClick() {
    // Restores through the Put functions so that each handler runs and writes the snapshot value
    // back to the settings, even where a control already shows it.
    const tsave saved = save_;
    PutAfterDone(saved.afterDone);
    PutPriority(saved.priority);
    PutSnapshotFolder(Q(saved.snapshotFolder));
    PutSnapshotFormat(saved.snapshotFormat);
    PutSoundFile(Q(saved.soundFile));
    PutSoundOn(saved.soundOn);
    PutAccuracy(saved.accuracy);
    PutUpdateOn(saved.updateOn);
    PutInterval(saved.interval);
    // The base class's reject, since this class's reject calls Button_cancelClick and would loop.
    QDialog::reject();
}

// Escape and the window's close button are "Cancel".
void TForm_Preferences::reject() { Button_cancelClick(); }

// ---- the live values ----

int TForm_Preferences::ThreadMode() const { return priorityButtons->checkedId(); }
// These read the controls, not Setup.ini; the handlers have already stored any change they show.
bool TForm_Preferences::Sound() const { return Sound_complete->isChecked(); }
std::string TForm_Preferences::SoundFile() const { return Edit3->text().toStdString(); }
bool TForm_Preferences::ClipMode() const { return Clip_1->isChecked(); }
bool TForm_Preferences::UpdateOn() const { return update_check->isChecked(); }
int TForm_Preferences::UpdateInterval() const { return ComboBox3->currentIndex(); }
// The after-done position exists only here, because it is not stored in the settings.
int TForm_Preferences::AfterDonePosition() const { return ComboBox1->currentIndex(); }

}  // namespace tessary
