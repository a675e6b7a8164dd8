/*
 * Builds the fixed-size modal preferences window and keeps its controls as the program's live
 * preferences. The constructor lays out the controls and wires their change signals to handlers,
 * fills them quietly from Setup.ini and the snapshot object, records them in save_ and registers
 * the dialog as the PreferenceValues owner. Most handlers write their value at once, through a
 * temporary Settings or the shared SnapshotSettings. The Put methods set a control from code so
 * its handler runs even when nothing changes, and Default and Cancel both go through them, Cancel
 * using the save_ record.
 */
#include "prefs/ui/preferences_dialog.h"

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

// A 22-pixel-high label placed at absolute coordinates inside owner, which as Qt parent owns and
// deletes it.
QLabel* Caption(QWidget* owner, const char* text, int left, int top, int width = 110) {
    auto* label = new QLabel(QString::fromLatin1(text), owner);
    label->setGeometry(left, top, width, 22);
    return label;
}

// The object name set here lets the control be found by name; geometry is absolute within owner.
QPushButton* Button(QWidget* owner, const char* caption, const char* name, const QRect& geometry) {
    auto* button = new QPushButton(QString::fromLatin1(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

// The items go in before the geometry, so the box starts at position 0.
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

// Keeps a stored list position only if it lies in 0..last; for example ThreadMode 7 or -1 with
// last 5 gives fallback 3, so a control is never indexed outside its items.
int InRange(std::int64_t value, int last, int fallback) {
    return value >= 0 && value <= last ? static_cast<int>(value) : fallback;
}

// A box position put by the program: its handler runs even when the position
// does not change.
void PutIndex(QComboBox* box, int position, void (PreferencesDialog::*handler)(), PreferencesDialog* form) {
    // Setting a combo box to its current index emits no change signal, so the handler is called
    // directly here to write the value anyway.
    if (box->currentIndex() == position) (form->*handler)();
    else box->setCurrentIndex(position);  // the change signal runs the handler
}

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(QStringLiteral("Preferences"));
    // Values are written as they change, so the modal window is only a view; closing it does not
    // commit anything.
    setModal(true);
    setFixedSize(500, 470);
    Build();
    // The own object comes first so snapshots_ is valid before ReadSettings reads folder, format
    // and count from it.
    UseSnapshotSettings(ownSnapshots_);
    ReadSettings();
    // Records the values just read as the Cancel state before the dialog is ever shown.
    TakeSnapshot();
    SetPreferences(this);
}

PreferencesDialog::~PreferencesDialog() {
    // Clears the global owner only if it is still this dialog, so a later dialog that registered
    // itself is not unset.
    if (&Preferences() == this) SetPreferences(nullptr);
}

void PreferencesDialog::Build() {
    Caption(this, "After Done:", 20, 16, 90);
    // The positions 0..5 are what AfterDonePosition reports and OnAfterDoneChange receives.
    afterDoneBox = Box(this, "afterDoneBox",
                    {"No Action", "Exit", "Open Destination Folder", "Exit and Open Destinaltion Folder",
                     "Restart Computer", "Shut Down"},
                    QRect(110, 14, 250, 24));

    grpPriority = new QGroupBox(QStringLiteral("Thread Priority"), this);
    grpPriority->setObjectName(QStringLiteral("grpPriority"));
    grpPriority->setGeometry(14, 48, 472, 58);
    // The ids 0..5 given below are the stored ThreadMode values; checkedId answers -1 while no
    // button is checked.
    priorityButtons = new QButtonGroup(this);
    const char* priorities[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
    // Each radio is 76 pixels to the right of the one before, from x 12 to x 392.
    for (int i = 0; i < 6; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(priorities[i]), grpPriority);
        radio->setObjectName(QStringLiteral("Priority_%1").arg(i));
        radio->setGeometry(12 + i * 76, 24, 74, 24);
        priorityButtons->addButton(radio, i);
    }

    auto* snapshot = new QGroupBox(QStringLiteral("Snapshot"), this);
    snapshot->setGeometry(14, 114, 472, 118);
    Caption(snapshot, "Snapshot Folder:", 12, 24);
    snapshotFolderEdit = ReadOnlyEdit(snapshot, "snapshotFolderEdit", QRect(122, 24, 220, 24));
    Button_snapshot = Button(snapshot, "...", "Button_snapshot", QRect(346, 24, 34, 24));
    Button_open = Button(snapshot, "Open", "Button_open", QRect(386, 24, 72, 24));
    Caption(snapshot, "Format:", 12, 54);
    snapshotFormatBox = Box(snapshot, "snapshotFormatBox",
                    {"JPEG (High Quality)", "Windows Bitmap BMP", "Tagged Graphics TGA",
                     "Tagged Image File Format TIFF", "Graphics Interchange Format GIF ",
                     "Portable Network Graphic PNG"},
                    QRect(122, 54, 258, 24));
    Caption(snapshot, "Statistics:", 12, 84);
    statisticsEdit = ReadOnlyEdit(snapshot, "statisticsEdit", QRect(122, 84, 100, 24));
    Button_zero = Button(snapshot, "Zero", "Button_zero", QRect(226, 84, 60, 24));

    auto* sound = new QGroupBox(QStringLiteral("Sound"), this);
    sound->setGeometry(14, 240, 472, 84);
    Sound_complete = new QCheckBox(QStringLiteral("Play sound then the conversion finished."), sound);
    Sound_complete->setObjectName(QStringLiteral("Sound_complete"));
    Sound_complete->setGeometry(12, 22, 440, 24);
    soundFileEdit = ReadOnlyEdit(sound, "soundFileEdit", QRect(12, 50, 368, 24));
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
    updateIntervalBox = Box(update, "updateIntervalBox", {"Every Day", "Every Week", "Every Month"}, QRect(12, 50, 110, 24));
    Button_now = Button(update, "Update Now", "Button_now", QRect(128, 50, 96, 24));

    Button_default = Button(this, "Default", "Button_default", QRect(14, 430, 80, 28));
    Button_ok = Button(this, "OK", "Button_ok", QRect(316, 430, 80, 28));
    Button_cancel = Button(this, "Cancel", "Button_cancel", QRect(406, 430, 80, 28));
    Button_ok->setDefault(true);

    connect(afterDoneBox, &QComboBox::currentIndexChanged, this, [this] { OnAfterDoneChanged(); });
    // idToggled fires once for the button that loses its check and once for the one that gains it;
    // only the second writes, so a change writes once.
    connect(priorityButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) grpPriorityClick();
    });
    connect(Button_snapshot, &QPushButton::clicked, this, [this] { Button_snapshotClick(); });
    connect(snapshotFolderEdit, &QLineEdit::textChanged, this, [this] { OnSnapshotFolderChanged(); });
    connect(Button_open, &QPushButton::clicked, this, [this] { Button_openClick(); });
    connect(snapshotFormatBox, &QComboBox::currentIndexChanged, this, [this] { OnSnapshotFormatChanged(); });
    connect(statisticsEdit, &QLineEdit::textChanged, this, [this] { OnStatisticsChanged(); });
    connect(Button_zero, &QPushButton::clicked, this, [this] { Button_zeroClick(); });
    connect(Sound_complete, &QCheckBox::toggled, this, [this] { Sound_completeClick(); });
    connect(Button_sound, &QPushButton::clicked, this, [this] { Button_soundClick(); });
    connect(soundFileEdit, &QLineEdit::textChanged, this, [this] { OnSoundFileChanged(); });
    // The two Clip radios share a parent and exclude each other automatically; both signals end in
    // Clip_1Click, which stores Clip_1's state, so either choice writes the right value exactly
    // once.
    connect(Clip_1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) Clip_1Click();
    });
    connect(Clip_2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) Clip_1Click();
    });
    connect(update_check, &QCheckBox::toggled, this, [this] { update_checkClick(); });
    connect(updateIntervalBox, &QComboBox::currentIndexChanged, this, [this] { OnUpdateIntervalChanged(); });
    connect(Button_default, &QPushButton::clicked, this, [this] { Button_defaultClick(); });
    // Accepting needs no saving step because every change was already written when it happened.
    connect(Button_ok, &QPushButton::clicked, this, [this] { accept(); });
    // Cancel undoes the visit through Button_cancelClick; reject() is routed to the same method.
    connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
}

// Fills the controls from Setup.ini. The values go in quietly: reading the
// settings never writes them back; only the dependent enabled states follow.
void PreferencesDialog::ReadSettings() {
    // A temporary Settings object is the only reader here; none of its setters run while the
    // controls are filled.
    const Settings settings;
    // Without the blockers each setText or setChecked would fire its handler and write the same
    // value straight back to Setup.ini or the snapshot object.
    const QSignalBlocker b1(afterDoneBox), b2(priorityButtons), b3(snapshotFolderEdit), b4(snapshotFormatBox), b5(statisticsEdit), b6(Sound_complete),
        b7(soundFileEdit), b8(Clip_1), b9(Clip_2), b10(update_check), b11(updateIntervalBox);
    // The after-done choice is not stored: "No Action" at every start.
    afterDoneBox->setCurrentIndex(0);
    // A stored mode outside 0..5 checks "Normal" (id 3), so a button always exists for the pointer
    // returned by button().
    priorityButtons->button(InRange(settings.ThreadMode(), 5, 3))->setChecked(true);
    snapshotFolderEdit->setText(Q(snapshots_->Folder()));
    snapshotFormatBox->setCurrentIndex(snapshots_->FormatPosition());
    statisticsEdit->setText(QString::number(snapshots_->Count()));
    Sound_complete->setChecked(settings.Sound());
    soundFileEdit->setText(Q(settings.SoundFile()));
    (settings.ClipMode() ? Clip_1 : Clip_2)->setChecked(true);
    update_check->setChecked(settings.Update());
    // A stored position outside the list reads as "Every Week".
    updateIntervalBox->setCurrentIndex(InRange(settings.Autoupdate(), 2, 1));
    // The enabled states are set by hand because the blocked toggled signals did not reach
    // Sound_completeClick or update_checkClick.
    soundFileEdit->setEnabled(Sound_complete->isChecked());
    Button_sound->setEnabled(Sound_complete->isChecked());
    updateIntervalBox->setEnabled(update_check->isChecked());
}

void PreferencesDialog::UseSnapshotSettings(SnapshotSettings& snapshots) {
    // Points the dialog at the shared object; its folder, format and count replace those of the
    // dialog's own object from now on.
    snapshots_ = &snapshots;
    // The object may outlive the dialog or go first (the main window's
    // members go before its child windows): the dialog only listens while
    // it exists and never touches the object when it goes.
    QPointer<PreferencesDialog> self(this);
    // Assigning OnChange takes over the object's one callback, so a snapshot raising the counter
    // refreshes the statistics field.
    snapshots_->OnChange = [self] {
        if (self) self->ShowSnapshotValues();
    };
    ShowSnapshotValues();
}

void PreferencesDialog::ShowSnapshotValues() {
    // Blocking stops the change handlers from calling SetFolder, SetFormatPosition or SetCount
    // with the values that just came from the object.
    const QSignalBlocker b1(snapshotFolderEdit), b2(snapshotFormatBox), b3(statisticsEdit);
    const QString folder = Q(snapshots_->Folder());
    // Each control is set only when it differs, so an unchanged line edit keeps its text and
    // cursor.
    if (snapshotFolderEdit->text() != folder) snapshotFolderEdit->setText(folder);
    if (snapshotFormatBox->currentIndex() != snapshots_->FormatPosition()) {
        snapshotFormatBox->setCurrentIndex(snapshots_->FormatPosition());
    }
    const QString count = QString::number(snapshots_->Count());
    if (statisticsEdit->text() != count) statisticsEdit->setText(count);
}

void PreferencesDialog::TakeSnapshot() {
    // Captures every control Cancel restores; the statistics counter is left out, so Cancel never
    // resets it.
    save_.afterDone = afterDoneBox->currentIndex();
    save_.priority = priorityButtons->checkedId();
    save_.snapshotFolder = snapshotFolderEdit->text().toStdString();
    save_.snapshotFormat = snapshotFormatBox->currentIndex();
    save_.soundFile = soundFileEdit->text().toStdString();
    save_.soundOn = Sound_complete->isChecked();
    save_.accuracy = Clip_1->isChecked();
    save_.updateOn = update_check->isChecked();
    save_.interval = updateIntervalBox->currentIndex();
}

void PreferencesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A visit starts from what the dialog shows now, also where the window
    // is never made active.
    TakeSnapshot();
}

void PreferencesDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Each time the dialog becomes the active window (also on its return
    // from the folder or sound-file chooser) "Cancel" goes back to what it
    // shows now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) TakeSnapshot();
}

// ---- putting values ----

void PreferencesDialog::PutAfterDone(int position) {
    PutIndex(afterDoneBox, position, &PreferencesDialog::OnAfterDoneChanged, this);
}

void PreferencesDialog::PutPriority(int position) {
    // An out-of-range position falls back to "Normal"; as with PutIndex, an already checked button
    // emits nothing, so its handler is called directly.
    QAbstractButton* button = priorityButtons->button(InRange(position, 5, 3));
    if (button->isChecked()) grpPriorityClick();
    else button->setChecked(true);
}

void PreferencesDialog::PutSnapshotFolder(const QString& folder) {
    // Putting the text already shown still writes it, through the handler, to the snapshot object.
    if (snapshotFolderEdit->text() == folder) OnSnapshotFolderChanged();
    else snapshotFolderEdit->setText(folder);
}

void PreferencesDialog::PutSnapshotFormat(int position) {
    PutIndex(snapshotFormatBox, position, &PreferencesDialog::OnSnapshotFormatChanged, this);
}

void PreferencesDialog::PutSnapshotCount(std::int64_t count) {
    const QString text = QString::number(count);
    // The count is compared as text: 0 shown as "0" calls the handler, which stores 0 again.
    if (statisticsEdit->text() == text) OnStatisticsChanged();
    else statisticsEdit->setText(text);
}

void PreferencesDialog::PutSoundOn(bool on) {
    if (Sound_complete->isChecked() == on) Sound_completeClick();
    else Sound_complete->setChecked(on);
}

void PreferencesDialog::PutSoundFile(const QString& file) {
    if (soundFileEdit->text() == file) OnSoundFileChanged();
    else soundFileEdit->setText(file);
}

void PreferencesDialog::PutAccuracy(bool accuracy) {
    QRadioButton* radio = accuracy ? Clip_1 : Clip_2;
    if (radio->isChecked()) Clip_1Click();
    else radio->setChecked(true);
}

void PreferencesDialog::PutUpdateOn(bool on) {
    if (update_check->isChecked() == on) update_checkClick();
    else update_check->setChecked(on);
}

void PreferencesDialog::PutInterval(int position) {
    PutIndex(updateIntervalBox, position, &PreferencesDialog::OnUpdateIntervalChanged, this);
}

// ---- handlers ----

void PreferencesDialog::OnAfterDoneChanged() {
    // Only passes the position on; this choice is never stored in Setup.ini.
    if (OnAfterDoneChange) OnAfterDoneChange(afterDoneBox->currentIndex());
}

// Writes the checked button's id, which the range-checked reads keep within 0..5.
void PreferencesDialog::grpPriorityClick() { Settings().SetThreadMode(priorityButtons->checkedId()); }

void PreferencesDialog::Button_snapshotClick() {
    // The chooser always starts at the default snapshot folder rather than the one shown.
    const QString folder = FileDialogs().ChooseFolder(this, QStringLiteral("Snapshot Folder"),
                                                      Q(DefaultFolderPath(DefaultFolder::Snapshot)));
    // An empty answer means the chooser was dismissed and the folder stays.
    if (!folder.isEmpty()) PutSnapshotFolder(folder);
}

void PreferencesDialog::OnSnapshotFolderChanged() { snapshots_->SetFolder(snapshotFolderEdit->text().toStdString()); }

void PreferencesDialog::Button_openClick() {
    // Opening makes no folder: the default one is made by the first snapshot.
    OpenFolderOrSayWhere(this, snapshotFolderEdit->text());
}

void PreferencesDialog::OnSnapshotFormatChanged() { snapshots_->SetFormatPosition(snapshotFormatBox->currentIndex()); }

void PreferencesDialog::OnStatisticsChanged() {
    bool number = false;
    // The text is read as a double and rounded: "12.6" stores 13, while text that is not a number,
    // such as an empty field, stores 0.
    const double value = statisticsEdit->text().toDouble(&number);
    snapshots_->SetCount(number ? static_cast<std::int64_t>(std::llround(value)) : 0);
}

void PreferencesDialog::Button_zeroClick() { PutSnapshotCount(0); }

void PreferencesDialog::Sound_completeClick() {
    // The file field and its browse button are usable only while the sound is on.
    const bool on = Sound_complete->isChecked();
    soundFileEdit->setEnabled(on);
    Button_sound->setEnabled(on);
    Settings().SetSound(on);
}

void PreferencesDialog::Button_soundClick() {
    OpenFilesRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("Wave File *.wav (*.wav)");
    // The chooser opens in the folder of the file now named in the field.
    request.folder = QFileInfo(soundFileEdit->text()).absolutePath();
    const QStringList files = FileDialogs().OpenFiles(this, request);
    // Only the first chosen file is used.
    if (!files.isEmpty()) PutSoundFile(files.front());
}

void PreferencesDialog::OnSoundFileChanged() { Settings().SetSoundFile(soundFileEdit->text().toStdString()); }

void PreferencesDialog::Clip_1Click() { Settings().SetClipMode(Clip_1->isChecked()); }

// The interval box is usable only while automatic checks are on.
void PreferencesDialog::update_checkClick() {
    const bool on = update_check->isChecked();
    updateIntervalBox->setEnabled(on);
    Settings().SetUpdate(on);
}

void PreferencesDialog::OnUpdateIntervalChanged() { Settings().SetAutoupdate(updateIntervalBox->currentIndex()); }

void PreferencesDialog::Button_defaultClick() {
    // Each Put writes through its handler, so the defaults reach Setup.ini and the snapshot object
    // at once, before OK or Cancel.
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

void PreferencesDialog::Button_cancelClick() {
    // Each Put call below writes its value immediately, so every setting the visit changed goes
    // back to its recorded state before the window closes.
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
    // The base class closes the window; calling the overridden reject here would enter
    // Button_cancelClick again without end.
    QDialog::reject();
}

// Escape and the window's close button are "Cancel".
void PreferencesDialog::reject() { Button_cancelClick(); }

// ---- the live values ----

int PreferencesDialog::ThreadMode() const { return priorityButtons->checkedId(); }
// The live values are read from the controls, which always hold what was last written, so the rest
// of the program sees a change before the dialog closes.
bool PreferencesDialog::Sound() const { return Sound_complete->isChecked(); }
std::string PreferencesDialog::SoundFile() const { return soundFileEdit->text().toStdString(); }
bool PreferencesDialog::ClipMode() const { return Clip_1->isChecked(); }
bool PreferencesDialog::UpdateOn() const { return update_check->isChecked(); }
int PreferencesDialog::UpdateInterval() const { return updateIntervalBox->currentIndex(); }
// Not part of PreferenceValues; it reports a choice that only lives in the dialog for the run.
int PreferencesDialog::AfterDonePosition() const { return afterDoneBox->currentIndex(); }

}  // namespace tessary
