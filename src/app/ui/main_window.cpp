#include "app/ui/main_window.h"

#include "convert/ui/TForm_Convert.h"

#include <QAction>
#include <optional>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPainter>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "core/settings.h"
#include "core/time_text.h"
#include "app/command_states.h"
#include "app/folder_scan.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/ui/TForm_Convert.h"
#include "platform/program_folder.h"
#include "platform/ui/desktop.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/library_check.h"
#include "platform/ui/message_box.h"
#include "profiles/quick_parameters.h"
#include "profiles/ui/parameter_boxes.h"
#include "profiles/ui/pictures.h"
#include "profiles/ui/profile_bar.h"
#include "profiles/ui/profile_menu.h"
#include "profiles/ui/recent_profiles.h"
#include "profiles/ui/save_profile_dialog.h"

namespace tessary {
namespace {

// Where the vendor's pages and the support address are.
constexpr const char* kVendorHost = "https://www.brindlesoft.com";
constexpr const char* kProductPath = "/tessary/";
constexpr const char* kSupportAddress = "support@brindlesoft.com";
constexpr const char* kHelpFile = "Help.html";

const char kOpenFilesFilter[] =
    "YouTube Video *.flv (*.flv);;"
    "All Audio Media  *.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;"
    "*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS "
    "(*.MP3 *.AAC *.WAV *.WMA *.CDA *.FLAC *.M4A *.MID *.MKA *.MP2 *.MPA *.MPC *.APE *.OFR *.OGG *.RA *.WV "
    "*.TTA *.AC3 *.DTS)";

QString Q(const std::string& text) { return QString::fromStdString(text); }

QAction* MenuEntry(QMenu* menu, const char* caption, const char* name, bool enabled = true) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

QPushButton* Button(QWidget* owner, const char* caption, const char* name, const QRect& geometry) {
    auto* button = new QPushButton(QString::fromLatin1(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void UsePictureLooks(QAbstractButton* button, const QString& name);

QToolButton* PlayerButton(QWidget* owner, QStyle::StandardPixmap icon, const char* name, const char* tip,
                          int left) {
    auto* button = new QToolButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(owner->style()->standardIcon(icon));
    button->setToolTip(QString::fromLatin1(tip));
    button->setGeometry(left, 268, 28, 28);
    button->setEnabled(false);
    UsePictureLooks(button, QString::fromLatin1(name).section(QLatin1Char('_'), 1));
    return button;
}

// A button drawn entirely from the pictures buttons/<name>.png and its
// _hover, _pressed and _disabled looks; without them it keeps the style's look.
void UsePictureLooks(QAbstractButton* button, const QString& name) {
    const QString folder = QString::fromStdString(InProgramFolder("data/pictures/buttons").string());
    const QString base = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(base + QStringLiteral(".png"))) return;
    const QString selector = QString::fromLatin1(button->metaObject()->className()).section(QLatin1Char(':'), -1) +
                             QLatin1Char('#') + button->objectName();
    button->setStyleSheet(QStringLiteral("%1 { border: none; background: transparent; border-image: url(%2.png); }"
                                         "%1:hover { border-image: url(%2_hover.png); }"
                                         "%1:pressed { border-image: url(%2_pressed.png); }"
                                         "%1:disabled { border-image: url(%2_disabled.png); }")
                              .arg(selector, base));
    button->setText(QString());
    button->setIcon(QIcon());
}

void UseIcon(QAbstractButton* button, const char* name) {
    const QPixmap picture = ProgramPicture(QStringLiteral("buttons/") + QString::fromLatin1(name));
    if (!picture.isNull()) button->setIcon(QIcon(picture));
}

void UseIcon(QAction* action, const char* name) {
    const QPixmap picture = ProgramPicture(QStringLiteral("buttons/") + QString::fromLatin1(name));
    if (!picture.isNull()) action->setIcon(QIcon(picture));
}

// The window's background picture, its foot aligned with the window's foot.
class BackgroundWidget final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter canvas(this);
        const QPixmap picture = ProgramPicture(QStringLiteral("background.png"));
        if (picture.isNull()) {
            canvas.fillRect(rect(), palette().window());
            return;
        }
        canvas.drawPixmap(QRect(0, 0, width(), height()), picture,
                          QRect(0, picture.height() - height(), picture.width(), height()));
    }
};

QLabel* Caption(QWidget* owner, const char* text, const QRect& geometry) {
    auto* label = new QLabel(QString::fromLatin1(text), owner);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tessary"));
    setFixedSize(824, 528);
    CheckLibraries = [] { return CheckMediaLibraries().ok; };
    model_ = new TaskTreeModel(list_, this);
    BuildMenus();
    BuildControls();
    BuildTray();
    Timer_close = new QTimer(this);
    Timer_close->setObjectName(QStringLiteral("Timer_close"));
    Timer_close->setInterval(1000);
    connect(Timer_close, &QTimer::timeout, this, [this] {
        Timer_close->stop();
        close();
    });
    // Features that come with later work stay disabled until they are there.
    for (QObject* command : {static_cast<QObject*>(Information1), static_cast<QObject*>(N5671),
                             static_cast<QObject*>(Merge1), static_cast<QObject*>(Clip1),
                             static_cast<QObject*>(Crop1), static_cast<QObject*>(Effects1),
                             static_cast<QObject*>(About1),
                             static_cast<QObject*>(Effect1), static_cast<QObject*>(AddClip1),
                             static_cast<QObject*>(AddCrop1), static_cast<QObject*>(INFO1),
                             static_cast<QObject*>(button_merge), static_cast<QObject*>(button_clip),
                             static_cast<QObject*>(Button_Crop), static_cast<QObject*>(button_effect)}) {
        SetFeatureAvailable(command, false);
    }
    converter_ = std::make_unique<Converter>();
    BuildMerge();
    connect(YCLButton_RUN, &QPushButton::clicked, this, &TForm1::YCLButton_RUNClick);
    connect(StartConversion1, &QAction::triggered, this, &TForm1::StartConversion1Click);
    connect(AfterDoneGroup, &QActionGroup::triggered, this, &TForm1::AfterDoneClick);
}

TForm1::~TForm1() {
    // The progress dialog uses the converter and the task list, which go
    // before the window's children would: it goes first.
    delete Form_Convert;
    Form_Convert = nullptr;
    // The records go with the list; nothing else is written at the end.
    try {
        if (probe_) probe_->Close();
    } catch (...) {
        QApplication::beep();
    }
}

void TForm1::SetFeatureAvailable(QObject* command, bool available) {
    if (available) unavailable_.remove(command);
    else unavailable_.insert(command);
    if (!available) {
        if (auto* action = qobject_cast<QAction*>(command)) action->setEnabled(false);
        if (auto* widget = qobject_cast<QWidget*>(command)) widget->setEnabled(false);
    }
}

void TForm1::SetCommandEnabled(QObject* command, bool enabled) {
    const bool value = enabled && !unavailable_.contains(command);
    if (auto* action = qobject_cast<QAction*>(command)) action->setEnabled(value);
    else if (auto* widget = qobject_cast<QWidget*>(command)) widget->setEnabled(value);
}

void TForm1::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    N1231 = MenuEntry(file, "Add Files", "N1231");
    N34531 = MenuEntry(file, "Add Folder", "N34531");
    Information1 = MenuEntry(file, "Information", "Information1", false);
    N5671 = MenuEntry(file, "Preferences...", "N5671");
    file->addSeparator();
    Exit1 = MenuEntry(file, "Exit", "Exit1");

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    Remove2 = MenuEntry(edit, "Remove", "Remove2", false);
    Clear1 = MenuEntry(edit, "Clear", "Clear1", false);
    SelectAll1 = MenuEntry(edit, "Select All", "SelectAll1", false);
    ProfileSettings1 = MenuEntry(edit, "Profile Settings", "ProfileSettings1", false);
    CheckAll1 = MenuEntry(edit, "Check All", "CheckAll1", false);
    UncheckAll1 = MenuEntry(edit, "Uncheck All", "UncheckAll1", false);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("Tools"));
    casdf1 = MenuEntry(tools, "Add Profile", "casdf1", false);
    Merge1 = MenuEntry(tools, "Merge", "Merge1", false);
    Clip1 = MenuEntry(tools, "Clip", "Clip1", false);
    Crop1 = MenuEntry(tools, "Crop", "Crop1", false);
    Effects1 = MenuEntry(tools, "Effects", "Effects1", false);

    QMenu* actions = menuBar()->addMenu(QStringLiteral("Actions"));
    StartConversion1 = MenuEntry(actions, "Start Conversion", "StartConversion1");
    AfterDone1 = actions->addMenu(QStringLiteral("After Done"));
    AfterDone1->setObjectName(QStringLiteral("AfterDone1"));
    AfterDoneGroup = new QActionGroup(this);
    AfterDoneGroup->setExclusive(true);
    NoAction1 = MenuEntry(AfterDone1, "No Action", "NoAction1");
    Exit3 = MenuEntry(AfterDone1, "Exit", "Exit3");
    OpenDestinationFolder1 = MenuEntry(AfterDone1, "Open Destination Folder", "OpenDestinationFolder1");
    ExitandOpenDestinationFolder1 =
        MenuEntry(AfterDone1, "Exit and Open Destination Folder", "ExitandOpenDestinationFolder1");
    RestartComputer1 = MenuEntry(AfterDone1, "Restart Computer", "RestartComputer1");
    ShutDown1 = MenuEntry(AfterDone1, "Shut Down", "ShutDown1");
    for (QAction* entry : AfterDone1->actions()) {
        entry->setCheckable(true);
        AfterDoneGroup->addAction(entry);
    }
    NoAction1->setChecked(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    HomePage1 = MenuEntry(help, "Home Page", "HomePage1");
    ProductPage1 = MenuEntry(help, "Product Page", "ProductPage1");
    Help2 = MenuEntry(help, "Help", "Help2");
    Email1 = MenuEntry(help, "Email", "Email1");
    About1 = MenuEntry(help, "About", "About1");

    // Keys of the usual desktop commands.
    N1231->setShortcut(QKeySequence::Open);
    Remove2->setShortcut(QKeySequence::Delete);
    SelectAll1->setShortcut(QKeySequence::SelectAll);
    Exit1->setShortcut(QKeySequence::Quit);
    connect(N1231, &QAction::triggered, this, &TForm1::N1231Click);
    connect(N34531, &QAction::triggered, this, &TForm1::N34531Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(Remove2, &QAction::triggered, this, &TForm1::Remove2Click);
    connect(Clear1, &QAction::triggered, this, &TForm1::Clear1Click);
    connect(SelectAll1, &QAction::triggered, this, &TForm1::SelectAll1Click);
    connect(ProfileSettings1, &QAction::triggered, this, &TForm1::ProfileSettings1Click);
    connect(CheckAll1, &QAction::triggered, this, &TForm1::CheckAll1Click);
    connect(UncheckAll1, &QAction::triggered, this, &TForm1::UncheckAll1Click);
    connect(casdf1, &QAction::triggered, this, &TForm1::casdf1Click);
    connect(HomePage1, &QAction::triggered, this, &TForm1::HomePage1Click);
    connect(ProductPage1, &QAction::triggered, this, &TForm1::ProductPage1Click);
    connect(Help2, &QAction::triggered, this, &TForm1::Help2Click);
    connect(Email1, &QAction::triggered, this, &TForm1::Email1Click);

    // Popup menu of the list.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ChangeProfile1 = MenuEntry(PopupMenu1, "Change Profile", "ChangeProfile1");
    Effect1 = MenuEntry(PopupMenu1, "Add Effect", "Effect1");
    AddClip1 = MenuEntry(PopupMenu1, "Add Clip", "AddClip1");
    AddCrop1 = MenuEntry(PopupMenu1, "Add Crop", "AddCrop1");
    PopupMenu1->addSeparator();
    Remove1 = MenuEntry(PopupMenu1, "Remove", "Remove1");
    Clear2 = MenuEntry(PopupMenu1, "Clear", "Clear2");
    CheckAll2 = MenuEntry(PopupMenu1, "Check All", "CheckAll2");
    UncheckAll2 = MenuEntry(PopupMenu1, "Uncheck All", "UncheckAll2");
    PopupMenu1->addSeparator();
    INFO1 = MenuEntry(PopupMenu1, "Information", "INFO1");
    connect(ChangeProfile1, &QAction::triggered, this, &TForm1::ChangeProfile1Click);
    connect(Remove1, &QAction::triggered, this, &TForm1::YCLButton_removeClick);
    connect(Clear2, &QAction::triggered, this, &TForm1::Clear1Click);
    connect(CheckAll2, &QAction::triggered, this, &TForm1::CheckAll1Click);
    connect(UncheckAll2, &QAction::triggered, this, &TForm1::UncheckAll1Click);

    UseIcon(N1231, "icon_add.png");
    UseIcon(Information1, "icon_info.png");
    UseIcon(INFO1, "icon_info.png");
    UseIcon(Remove2, "icon_remove.png");
    UseIcon(Remove1, "icon_remove.png");
    UseIcon(ProfileSettings1, "icon_settings.png");
    UseIcon(Merge1, "icon_merge.png");
    UseIcon(Clip1, "icon_clip.png");
    UseIcon(AddClip1, "icon_clip.png");
    UseIcon(Crop1, "icon_crop.png");
    UseIcon(AddCrop1, "icon_crop.png");
    UseIcon(Effects1, "icon_effect.png");
    UseIcon(Effect1, "icon_effect.png");

    // The profile menu.
    PROMenu = new TProfileMenu(std::make_shared<ProfileMenuState>(), this);
    PROMenu->setObjectName(QStringLiteral("PROMenu"));
    connect(PROMenu, &TProfileMenu::profileChosen, this, &TForm1::PROMENUClick);
}

void TForm1::BuildControls() {
    auto* client = new BackgroundWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // Player panel.
    auto* playerBack = new QFrame(client);
    playerBack->setObjectName(QStringLiteral("PlayerBack"));
    playerBack->setGeometry(4, 4, 290, 298);
    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(9, 9, 280, 209);
    Label8 = new QLabel(QStringLiteral("00:00:00.000"), client);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setGeometry(12, 224, 84, 16);
    Label9 = new QLabel(QStringLiteral("/"), client);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setGeometry(98, 224, 8, 16);
    Label7 = new QLabel(QStringLiteral("00:00:00.000"), client);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(108, 224, 84, 16);
    bsSkinSlider2 = new QSlider(Qt::Horizontal, client);
    bsSkinSlider2->setObjectName(QStringLiteral("bsSkinSlider2"));
    bsSkinSlider2->setGeometry(14, 246, 270, 18);
    bsSkinSlider2->setRange(0, 270);
    bsSkinSlider2->setSingleStep(1);
    bsSkinSlider2->setEnabled(false);
    YCLButton_play = PlayerButton(client, QStyle::SP_MediaPlay, "YCLButton_play", "Play", 12);
    YCLButton_pause = PlayerButton(client, QStyle::SP_MediaPause, "YCLButton_pause", "Pause", 44);
    YCLButton_stop = PlayerButton(client, QStyle::SP_MediaStop, "YCLButton_stop", "Stop", 76);
    YCLButton_shot = PlayerButton(client, QStyle::SP_DialogSaveButton, "YCLButton_shot", "Snapshot", 118);
    YCLButton_open = PlayerButton(client, QStyle::SP_DirOpenIcon, "YCLButton_open", "Open the snapshot folder", 148);
    YCLButton_open->setGeometry(148, 272, 20, 20);
    YCLButton_open->setEnabled(true);
    connect(YCLButton_open, &QToolButton::clicked, this, &TForm1::YCLButton_openClick);
    SOUND_ON = new QLabel(client);
    SOUND_ON->setObjectName(QStringLiteral("SOUND_ON"));
    const QPixmap speaker = ProgramPicture(QStringLiteral("buttons/sound_on.png"));
    SOUND_ON->setPixmap(speaker.isNull() ? style()->standardIcon(QStyle::SP_MediaVolume).pixmap(15, 12) : speaker);
    SOUND_ON->setGeometry(196, 277, 15, 12);
    SOUND_VOL = new QSlider(Qt::Horizontal, client);
    SOUND_VOL->setObjectName(QStringLiteral("SOUND_VOL"));
    SOUND_VOL->setGeometry(214, 274, 72, 18);
    SOUND_VOL->setRange(0, 128);
    SOUND_VOL->setValue(128);
    SOUND_VOL->setEnabled(false);

    // Quick parameters.
    auto* quickBack = new QFrame(client);
    quickBack->setObjectName(QStringLiteral("QuickBack"));
    quickBack->setGeometry(4, 306, 290, 108);
    const char* const labels[3] = {"Resolution:", "Video Bit Rate:", "Audio Bit Rate:"};
    const char* const names[3] = {"Video_size", "video_quality", "audio_quality"};
    QComboBox* boxes[3] = {};
    for (int i = 0; i < 3; ++i) {
        Caption(client, labels[i], QRect(12, 312 + i * 26, 96, 22));
        boxes[i] = new QComboBox(client);
        boxes[i]->setObjectName(QString::fromLatin1(names[i]));
        boxes[i]->setGeometry(110, 311 + i * 26, 178, 24);
    }
    Video_size = boxes[0];
    video_quality = boxes[1];
    audio_quality = boxes[2];
    for (QComboBox* box : boxes) {
        connect(box, &QComboBox::currentTextChanged, this, [this, box] { Video_sizeChange(box); });
    }
    Button_set = Button(client, "Advanced", "Button_set", QRect(188, 387, 100, 23));
    Button_set->setEnabled(false);
    connect(Button_set, &QPushButton::clicked, this, &TForm1::Button_setClick);

    // Task list.
    Tree1 = new TaskTreeView(client);
    Tree1->setObjectName(QStringLiteral("Tree1"));
    Tree1->setGeometry(299, 23, 515, 300);
    auto* listCaption = Caption(client, "Task List", QRect(301, 2, 200, 20));
    listCaption->setObjectName(QStringLiteral("ListCaption"));
    Tree1->setModel(model_);
    Tree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree1->setRootIsDecorated(true);
    Tree1->setUniformRowHeights(true);
    Tree1->setAllColumnsShowFocus(true);
    Tree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree1->setExpandsOnDoubleClick(false);
    Tree1->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree1->setIconSize(QSize(16, 16));
    // The narrow columns take the list's compact type.
    QFont listFont = Tree1->font();
    listFont.setPixelSize(11);
    listFont.setStretch(QFont::SemiCondensed);
    Tree1->setFont(listFont);
    Tree1->header()->setFont(listFont);
    QHeaderView* header = Tree1->header();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->resizeSection(TaskTreeModel::ColumnFileName, 180);
    header->resizeSection(TaskTreeModel::ColumnDuration, 60);
    header->resizeSection(TaskTreeModel::ColumnSize, 60);
    header->resizeSection(TaskTreeModel::ColumnProfile, 130);
    header->resizeSection(TaskTreeModel::ColumnEstimated, 86);
    header->resizeSection(TaskTreeModel::ColumnStates, 70);
    connect(Tree1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TForm1::OnSelectionChanged);
    connect(Tree1->selectionModel(), &QItemSelectionModel::currentChanged, this, &TForm1::OnCurrentChanged);
    connect(Tree1, &TaskTreeView::clicked, this, &TForm1::Tree1Click);
    connect(Tree1, &TaskTreeView::afterPaint, this, &TForm1::Tree1AfterPaint);
    connect(Tree1, &TaskTreeView::customContextMenuRequested, this, &TForm1::Tree1GetPopupMenu);
    connect(model_, &TaskTreeModel::rowChecked, this, [this] { Tree1->viewport()->update(); });
    connect(model_, &TaskTreeModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (parent.isValid()) Tree1->expand(parent);
    });

    // The empty-list picture over the list.
    Panel_empty = new QLabel(client);
    Panel_empty->setObjectName(QStringLiteral("Panel_empty"));
    Panel_empty->setGeometry(299, 23, 515, 300);
    const QPixmap emptyPicture = ProgramPicture(QStringLiteral("empty_list.png"));
    if (!emptyPicture.isNull()) {
        static_cast<QLabel*>(Panel_empty)->setPixmap(emptyPicture);
    } else {
        static_cast<QLabel*>(Panel_empty)->setText(QStringLiteral("Add the video and audio files you want to convert"));
        static_cast<QLabel*>(Panel_empty)->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    YCLButton_add1 = Button(Panel_empty, "Add Files", "YCLButton_add1", QRect(257 - 84, 150 - 22, 168, 44));
    UsePictureLooks(YCLButton_add1, QStringLiteral("add_files"));
    connect(YCLButton_add1, &QPushButton::clicked, this, &TForm1::YCLButton_addClick);

    // Buttons under the list.
    const char* const captions[7] = {"Add", "Remove", "Profile", "Merge", "Clip", "Crop", "Effect"};
    const char* const buttonNames[7] = {"YCLButton_add",   "YCLButton_remove", "YCLButton_profile",
                                        "button_merge", "button_clip",   "Button_Crop",
                                        "button_effect"};
    QPushButton* row[7] = {};
    for (int i = 0; i < 7; ++i) {
        row[i] = Button(client, captions[i], buttonNames[i], QRect(299 + i * 74, 331, 70, 28));
        if (i > 0) row[i]->setEnabled(false);
    }
    YCLButton_add = row[0];
    YCLButton_remove = row[1];
    YCLButton_profile = row[2];
    button_merge = row[3];
    button_clip = row[4];
    Button_Crop = row[5];
    button_effect = row[6];
    const char* const icons[7] = {"icon_add.png",  "icon_remove.png", "icon_settings.png", "icon_merge.png",
                                  "icon_clip.png", "icon_crop.png",   "icon_effect.png"};
    for (int i = 0; i < 7; ++i) UseIcon(row[i], icons[i]);
    UseIcon(Button_set, "icon_settings.png");
    connect(YCLButton_add, &QPushButton::clicked, this, &TForm1::YCLButton_addClick);
    connect(YCLButton_remove, &QPushButton::clicked, this, &TForm1::YCLButton_removeClick);
    connect(YCLButton_profile, &QPushButton::clicked, this, &TForm1::ChangeProfile1Click);

    // Profile bar.
    Caption(client, "Profile:", QRect(12, 421, 56, 20));
    profile_bar = new TProfileBar(client);
    profile_bar->move(70, 420);
    connect(profile_bar, &TProfileBar::mouseEntered, this, &TForm1::profile_barMouseEnter);
    connect(profile_bar, &TProfileBar::mouseLeft, this, &TForm1::profile_barMouseLeave);
    connect(profile_bar, &TProfileBar::mousePressed, this, &TForm1::profile_barMouseDown);
    connect(profile_bar, &TProfileBar::mouseReleased, this, &TForm1::profile_barMouseUp);

    // Output folder.
    Caption(client, "Output:", QRect(12, 454, 56, 20));
    video_name1 = new QLineEdit(client);
    video_name1->setObjectName(QStringLiteral("video_name1"));
    video_name1->setReadOnly(true);
    video_name1->setGeometry(70, 452, 384, 24);
    YCLButton5 = Button(client, "", "YCLButton5", QRect(458, 452, 30, 24));
    YCLButton5->setToolTip(QStringLiteral("Choose the output folder"));
    UseIcon(YCLButton5, "icon_browse.png");
    bsSkinButton1 = Button(client, "Open", "bsSkinButton1", QRect(492, 452, 66, 24));
    UseIcon(bsSkinButton1, "icon_open.png");
    connect(YCLButton5, &QPushButton::clicked, this, &TForm1::YCLButton5Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm1::bsSkinButton1Click);

    // Start.
    YCLButton_RUN = Button(client, "Start", "YCLButton_RUN", QRect(646, 425, 132, 44));
    UsePictureLooks(YCLButton_RUN, QStringLiteral("start"));
    YCLButton_RUN->setEnabled(false);

    LoadRowPictures();
}

void TForm1::LoadRowPictures() {
    std::vector<QIcon> normal;
    std::vector<QIcon> state;
    for (int i = 0; i < 2; ++i) normal.emplace_back(ProgramPicture(QStringLiteral("rows/normal_%1.png").arg(i)));
    for (int i = 0; i < 6; ++i) state.emplace_back(ProgramPicture(QStringLiteral("rows/state_%1.png").arg(i)));
    model_->SetRowPictures(std::move(normal), std::move(state));
}

void TForm1::BuildTray() {
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    const QPixmap trayPicture = ProgramPicture(QStringLiteral("tray_0.png"));
    TrayIcon1->setIcon(trayPicture.isNull() ? style()->standardIcon(QStyle::SP_MediaPlay) : QIcon(trayPicture));
    TrayIcon1->setToolTip(QStringLiteral("Tessary"));
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    OpenWindow1 = MenuEntry(TrayMenu, "Open Window", "OpenWindow1");
    Pause1 = MenuEntry(TrayMenu, "Pause", "Pause1");
    Exit2 = MenuEntry(TrayMenu, "Exit", "Exit2");
    TrayIcon1->setContextMenu(TrayMenu);
    connect(OpenWindow1, &QAction::triggered, this, &TForm1::TrayOpenWindowClick);
    connect(Exit2, &QAction::triggered, this, &TForm1::TrayExitClick);
    connect(Pause1, &QAction::triggered, this, &TForm1::Pause1Click);
    Pause1->setEnabled(false);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            TrayOpenWindowClick();
            return;
        }
        // Any button brings the window forward (when it is on screen) and
        // opens the menu at the pointer; the context button's menu is Qt's.
        if (isVisible()) {
            raise();
            activateWindow();
        }
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick) {
            TrayMenu->popup(QCursor::pos());
        }
    });
    // Hidden at start; a desktop without a tray simply never shows it.
    TrayIcon1->hide();
}

void TForm1::CentreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
    }
}

bool TForm1::FormCreate() {
    CentreOnScreen();
    Panel_empty->raise();
    Panel_empty->show();
    Process().NextTaskId = 0;
    probe_ = std::make_unique<Probe>();
    if (!CheckLibraries || !CheckLibraries()) {
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kRequiredFilesMissing));
        return false;
    }
    profile_bar->SetLook(TProfileBar::Look::Normal);
    video_name1->setText(Q(Settings().OutputDir()));
    model_->Clear();
    const CatalogueLoadResult loaded = catalogue_.Load();
    if (!loaded.ok() || catalogue_.size() == 0) {
        hiddenLog_ << Q(loaded.detail);
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kRequiredFilesMissing));
        return false;
    }
    BuildProfileMenu(*PROMenu, catalogue_, Settings());
    ShowDefaultProfile();
    return true;
}

void TForm1::ShowDefaultProfile() {
    const std::int64_t stored = Settings().DefaultProfile();
    // A stored index from another catalogue falls back to the first profile.
    DefaultProfile = stored >= 0 && stored < catalogue_.size() ? static_cast<int>(stored) : 0;
    profile_bar->SetLook(TProfileBar::Look::Normal);
    const TFormat& profile = catalogue_.Profile(DefaultProfile);
    profile_bar->SetProfile(Q(profile.Name), profile.Category);
}

void TForm1::FormShow() {
    QApplication::processEvents();
    CentreOnScreen();
}

void TForm1::AttachDialogs(TForm_seting* settings, TForm_SavePro* saveProfile) {
    Form_seting = settings;
    Form_SavePro = saveProfile;
    if (!Form_seting) return;
    for (QComboBox* box : {Form_seting->Video_size1, Form_seting->video_quality1, Form_seting->Video_Encoder,
                           Form_seting->Video_FrameRate, Form_seting->AspectRatio, Form_seting->Channels,
                           Form_seting->audio_quality1, Form_seting->Audio_Encoder, Form_seting->Audio_SampleRate,
                           Form_seting->Audio_Volume}) {
        connect(box, &QComboBox::currentTextChanged, this, [this, box] { Video_sizeChange(box); });
    }
}

void TForm1::ActivateFromAnotherStart() {
    if (isMinimized()) showNormal();
    if (!isVisible()) show();
    raise();
    activateWindow();
}

// ---- Adding files ----

bool TForm1::OpenInProbe(const std::string& path) {
    if (probe_->IsOpen() && probe_->Path() == path) return true;
    ++probeOpenCount_;
    return probe_->Open(path);
}

bool TForm1::AddTaskFromFile(const QString& path) {
    const std::string p = path.toStdString();
    if (!OpenInProbe(p)) {
        hiddenLog_ << path + QStringLiteral(": ") + Q(probe_->ErrorText());
        probe_->Close();
        return false;
    }
    Panel_empty->hide();
    const MediaFacts& facts = probe_->Facts();
    TTree record;
    record.TaskId = TakeNextTaskId();
    record.SourcePath = p;
    record.Caption = QFileInfo(path).fileName().toStdString();
    record.Duration = facts.durationUs >= 0 ? facts.durationUs : -1;
    record.DurationText = DurationColumnText(record.Duration);
    std::int64_t bytes = facts.fileSizeBytes;
    if (bytes < 0) bytes = QFileInfo(path).size();
    record.SizeText = SizeColumnText(bytes);
    record.HasAudio = facts.hasAudio();
    record.HasVideo = facts.hasVideo();
    record.SourceWidth = facts.hasVideo() ? facts.width : -1;
    record.SourceHeight = facts.hasVideo() ? facts.height : -1;
    Label7->setText(Q(FormatMicroseconds(std::max<std::int64_t>(record.Duration, 0))));
    record.ProfileName = record.EstimatedSizeText = record.StatusText = kStatusNone;
    record.ProfileIndex = -1;
    record.AudioVolume = -1;
    record.OutputPath = record.SourcePath;
    TaskNode* node = model_->AddRoot(std::move(record));
    SelectRows({node});
    ApplyProfileToSelection(DefaultProfile);
    probe_->Close();
    return true;
}

void TForm1::N1231Click() { YCLButton_addClick(); }

void TForm1::YCLButton_addClick() {
    OpenFilesRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QString::fromLatin1(kOpenFilesFilter);
    const QStringList files = FileDialogs().OpenFiles(this, request);
    if (files.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BusyFlag = true;
    YCLButton_add->setEnabled(false);
    YCLButton_add1->setEnabled(false);
    for (int i = 0; i < files.size(); ++i) {
        // The last file's selection is shown and previewed.
        if (i == files.size() - 1) BusyFlag = false;
        QApplication::processEvents();
        AddTaskFromFile(files[i]);
    }
    BusyFlag = false;
    YCLButton_add->setEnabled(true);
    YCLButton_add1->setEnabled(true);
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
}

void TForm1::N34531Click() {
    QString folder = FileDialogs().ChooseFolder(this, QStringLiteral("Please Select Folder..."), QString());
    if (folder.isEmpty()) return;
    AddFolder(folder);
}

void TForm1::AddFolder(const QString& folder) {
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BusyFlag = true;
    // Pending events run between files, and they may change the list: the
    // last row is remembered by its TaskId, not by its address.
    std::optional<std::int32_t> lastTaskId;
    for (const std::string& path : MediaFilesOfFolder(folder.toStdString())) {
        QApplication::processEvents();
        try {
            if (AddTaskFromFile(Q(path))) lastTaskId = list_.roots().back()->record.TaskId;
        } catch (...) {
            probe_->Close();
        }
    }
    TaskNode* last = lastTaskId ? list_.FindByTaskId(*lastTaskId) : nullptr;
    BusyFlag = false;
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
    if (last) SelectRows({last});
    Tree1Change();
    QApplication::processEvents();
}

// ---- Selection ----

void TForm1::SelectRows(const std::vector<TaskNode*>& rows) {
    QItemSelection selection;
    for (TaskNode* node : rows) {
        const QModelIndex first = model_->IndexOf(node, 0);
        selection.select(first, first.siblingAtColumn(TaskTreeModel::ColumnCount - 1));
    }
    QItemSelectionModel* model = Tree1->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty()) model->setCurrentIndex(model_->IndexOf(rows.back(), 0), QItemSelectionModel::NoUpdate);
    OnSelectionChanged();
}

void TForm1::OnSelectionChanged() {
    // The rows' own selection flags follow the control, always; the
    // handling of the change is what BusyFlag holds back.
    list_.ClearSelection();
    for (const QModelIndex& index : Tree1->selectionModel()->selectedRows(0)) {
        if (TaskNode* node = model_->NodeAt(index)) node->selected = true;
    }
    Tree1Change();
}

void TForm1::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Tree1FocusChanging: a detail row gives the focus back.
    if (current.isValid() && RowLevel(current) >= 2 && previous.isValid() && RowLevel(previous) < 2) {
        Tree1->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
    }
}

void TForm1::Tree1Change() {
    if (BusyFlag) return;
    const std::vector<TaskNode*> selected = list_.Selected();
    if (selected.size() > 1) return;
    TaskNode* row = selected.empty() ? nullptr : selected.front();
    if (!row) {
        BusyFlag = true;
        ClearParameterBoxes();
        BusyFlag = false;
        return;
    }
    BusyFlag = true;
    TaskNode* task = row->TopLevel();
    // A member of a merge group previews its own file; any other row its
    // task's file (a group's first member for the group row itself).
    std::string path = row->record.SourcePath;
    if (row->record.IsMergeGroup && !row->children().empty()) path = row->children().front()->record.SourcePath;
    if (!task->record.IsMergeGroup) path = task->record.SourcePath;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (path != PreviewPath) {
        if (OpenInProbe(path)) {
            Label7->setText(Q(FormatMicroseconds(std::max<std::int64_t>(probe_->Facts().durationUs, 0))));
        } else {
            probe_->Close();
        }
        PreviewPath = path;
    }
    QApplication::restoreOverrideCursor();
    Panel1->show();
    if (task->record.ProfileIndex == -1 || !catalogue_.IsValidIndex(task->record.ProfileIndex)) {
        ClearParameterBoxes();
    } else {
        ShowTaskParameters(task->record);
    }
    BusyFlag = false;
}

void TForm1::Tree1Click() {
    const bool any = list_.FirstSelected() != nullptr;
    SetCommandEnabled(YCLButton_remove, any);
    SetCommandEnabled(Remove2, any);
    SetCommandEnabled(YCLButton_profile, any);
    if (any) SetCommandEnabled(button_merge, true);
    else SetCommandEnabled(button_clip, false);
}

void TForm1::DisablePlayerControls() {
    for (QWidget* control : {static_cast<QWidget*>(YCLButton_play), static_cast<QWidget*>(YCLButton_pause),
                             static_cast<QWidget*>(YCLButton_stop), static_cast<QWidget*>(YCLButton_shot),
                             static_cast<QWidget*>(bsSkinSlider2), static_cast<QWidget*>(SOUND_VOL)}) {
        control->setEnabled(false);
    }
}

void TForm1::Tree1AfterPaint() {
    // While the progress dialog shows, the run owns the commands' states.
    if (Form_Convert && Form_Convert->isVisible()) return;
    const CommandStates s = EvaluateCommandStates(list_);
    for (QAction* entry : {Clear1, SelectAll1, CheckAll1, UncheckAll1, Clear2, CheckAll2, UncheckAll2}) {
        SetCommandEnabled(entry, s.listCommands);
    }
    if (!s.anySelected) {
        DisablePlayerControls();
        PreviewPath.clear();
        bsSkinSlider2->setValue(0);
    }
    SetCommandEnabled(YCLButton_remove, s.remove);
    SetCommandEnabled(YCLButton_profile, s.remove);
    SetCommandEnabled(Information1, s.remove);
    SetCommandEnabled(Remove2, s.remove);
    SetCommandEnabled(casdf1, s.remove);
    SetCommandEnabled(button_effect, s.effect);
    SetCommandEnabled(Effects1, s.effect);
    SetCommandEnabled(Button_Crop, s.crop);
    SetCommandEnabled(Crop1, s.crop);
    SetCommandEnabled(button_clip, s.clip);
    SetCommandEnabled(Clip1, s.clip);
    if (s.merge) {
        SetCommandEnabled(button_merge, *s.merge);
        SetCommandEnabled(Merge1, *s.merge);
    }
    SetCommandEnabled(YCLButton_RUN, s.start);
    SetCommandEnabled(StartConversion1, s.start);
}

void TForm1::Tree1GetPopupMenu(const QPoint& position) {
    TaskNode* node = model_->NodeAt(Tree1->indexAt(position));
    const bool row = node != nullptr;
    for (QAction* entry : {ChangeProfile1, Effect1, AddClip1, AddCrop1, Remove1, INFO1}) {
        SetCommandEnabled(entry, row);
    }
    for (QAction* entry : {Clear2, CheckAll2, UncheckAll2}) SetCommandEnabled(entry, true);
    if (node && node->record.IsMergeGroup) {
        for (QAction* entry : {AddClip1, AddCrop1, INFO1}) entry->setEnabled(false);
    }
    if (node && !node->record.HasVideo) {
        Effect1->setEnabled(false);
        AddCrop1->setEnabled(false);
    }
    PopupMenu1->popup(Tree1->viewport()->mapToGlobal(position));
}

// ---- Remove, clear, check ----

void TForm1::Remove2Click() {
    if (YCLButton_remove->isEnabled()) YCLButton_removeClick();
}

void TForm1::YCLButton_removeClick() {
    const std::vector<TaskNode*> selected = list_.Selected();
    for (TaskNode* node : selected) {
        switch (node->kind()) {
            case RowKind::Detail:
                node->selected = false;
                break;
            case RowKind::Member:
                // Removing a member from a group of two would leave a group
                // of one: nothing is removed.
                if (node->parent()->children().size() <= 2) return;
                break;
            default:
                // A header's flag goes with the header (TaskList::Remove).
                break;
        }
    }
    // Rows under a selected row go with it.
    std::vector<TaskNode*> doomed;
    for (TaskNode* node : list_.Selected()) {
        bool underSelected = false;
        for (TaskNode* up = node->parent(); up; up = up->parent()) underSelected = underSelected || up->selected;
        if (!underSelected) doomed.push_back(node);
    }
    BusyFlag = true;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) model_->Remove(*it);
    BusyFlag = false;
    // The last row in display order takes the selection.
    Tree1->selectionModel()->clearSelection();
    if (!list_.empty()) {
        QModelIndex last = model_->IndexOf(list_.roots().back().get());
        while (Tree1->isExpanded(last) && model_->rowCount(last) > 0) last = model_->index(model_->rowCount(last) - 1, 0, last);
        while (RowLevel(last) >= 2) last = last.parent();
        SelectRows({model_->NodeAt(last)});
    } else {
        OnSelectionChanged();
    }
    Label8->setText(QStringLiteral("00:00:00.000"));
    Label7->setText(QStringLiteral("00:00:00.000"));
    Tree1->viewport()->update();
    if (!list_.FirstSelected()) {
        for (QObject* command : {static_cast<QObject*>(YCLButton_remove), static_cast<QObject*>(Remove2),
                                 static_cast<QObject*>(YCLButton_profile), static_cast<QObject*>(button_effect),
                                 static_cast<QObject*>(button_clip)}) {
            SetCommandEnabled(command, false);
        }
        BusyFlag = true;
        ClearParameterBoxes();
        BusyFlag = false;
    }
    if (list_.empty()) {
        SetCommandEnabled(button_merge, false);
        SetCommandEnabled(Merge1, false);
    }
}

void TForm1::Clear1Click() {
    model_->Clear();
    OnSelectionChanged();
    bsSkinSlider2->setValue(0);
    DisablePlayerControls();
    Panel_empty->show();
    Panel_empty->raise();
}

void TForm1::SelectAll1Click() {
    Tree1->selectAll();
    OnSelectionChanged();
}

void TForm1::CheckAll1Click() { model_->SetAllRootsChecked(true); }
void TForm1::UncheckAll1Click() { model_->SetAllRootsChecked(false); }

// ---- Quick parameters ----

void TForm1::ShowTaskParameters(TTree& task) {
    SetCommandEnabled(Button_set, true);
    SetCommandEnabled(ProfileSettings1, true);
    const TaskParameterView view = tessary::ShowTaskParameters(task, catalogue_, ParameterFill::Show);
    FillBox(Video_size, view.Video_size);
    FillBox(video_quality, view.video_quality);
    FillBox(audio_quality, view.audio_quality);
    if (Form_seting) {
        FillBox(Form_seting->Video_size1, view.Video_size);
        FillBox(Form_seting->video_quality1, view.video_quality);
        FillBox(Form_seting->audio_quality1, view.audio_quality);
        FillBox(Form_seting->Video_FrameRate, view.Video_FrameRate);
        FillBox(Form_seting->Video_Encoder, view.Video_Encoder);
        FillBox(Form_seting->Audio_SampleRate, view.Audio_SampleRate);
        FillBox(Form_seting->Channels, view.Channels);
        FillBox(Form_seting->Audio_Encoder, view.Audio_Encoder);
    }
}

void TForm1::ClearParameterBoxes() {
    for (QComboBox* box : {Video_size, video_quality, audio_quality}) EmptyBox(box);
    if (Form_seting) {
        for (QComboBox* box : {Form_seting->Video_size1, Form_seting->video_quality1, Form_seting->Video_FrameRate,
                               Form_seting->Video_Encoder, Form_seting->audio_quality1, Form_seting->Audio_SampleRate,
                               Form_seting->Channels, Form_seting->Audio_Encoder}) {
            EmptyBox(box);
        }
    }
    Button_set->setEnabled(false);
    ProfileSettings1->setEnabled(false);
}

void TForm1::RefillParameterBoxes(TTree& task) {
    if (!Form_seting) return;
    // Boxes in the order their changes reach the task.
    QComboBox* const boxes[] = {Video_size,
                                video_quality,
                                audio_quality,
                                Form_seting->Video_FrameRate,
                                Form_seting->Video_Encoder,
                                Form_seting->Audio_SampleRate,
                                Form_seting->Channels,
                                Form_seting->Audio_Encoder};
    QComboBox* const mirrors[] = {Form_seting->Video_size1, Form_seting->video_quality1, Form_seting->audio_quality1};
    std::vector<QString> before;
    for (QComboBox* box : boxes) before.push_back(box->currentText());
    const TaskParameterView view = tessary::ShowTaskParameters(task, catalogue_, ParameterFill::Refill);
    const ParameterBox* contents[] = {&view.Video_size,      &view.video_quality,    &view.audio_quality,
                                      &view.Video_FrameRate, &view.Video_Encoder,    &view.Audio_SampleRate,
                                      &view.Channels,        &view.Audio_Encoder};
    // Fill quietly, then let every box whose text changed write back, so the
    // task ends up with what the boxes show.
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const QSignalBlocker quiet(boxes[i]);
        FillBox(boxes[i], *contents[i]);
    }
    for (std::size_t i = 0; i < std::size(mirrors); ++i) {
        const QSignalBlocker quiet(mirrors[i]);
        FillBox(mirrors[i], *contents[i]);
    }
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        if (boxes[i]->currentText() != before[i]) Video_sizeChange(boxes[i]);
    }
    model_->RefreshAll();
}

void TForm1::Video_sizeChange(QComboBox* box) {
    if (BusyFlag) return;
    TaskNode* target = ParameterTarget(list_);
    if (!target) return;
    ParameterBoxId id = ParameterBoxId::Video_size;
    QComboBox* mirror = nullptr;
    if (box == Video_size) id = ParameterBoxId::Video_size;
    else if (box == video_quality) id = ParameterBoxId::video_quality;
    else if (box == audio_quality) id = ParameterBoxId::audio_quality;
    if (Form_seting) {
        if (box == Video_size) mirror = Form_seting->Video_size1;
        else if (box == video_quality) mirror = Form_seting->video_quality1;
        else if (box == audio_quality) mirror = Form_seting->audio_quality1;
        else if (box == Form_seting->Video_size1) id = ParameterBoxId::Video_size1, mirror = Video_size;
        else if (box == Form_seting->video_quality1) id = ParameterBoxId::video_quality1, mirror = video_quality;
        else if (box == Form_seting->audio_quality1) id = ParameterBoxId::audio_quality1, mirror = audio_quality;
        else if (box == Form_seting->Video_FrameRate) id = ParameterBoxId::Video_FrameRate;
        else if (box == Form_seting->Video_Encoder) id = ParameterBoxId::Video_Encoder;
        else if (box == Form_seting->AspectRatio) id = ParameterBoxId::AspectRatio;
        else if (box == Form_seting->Audio_SampleRate) id = ParameterBoxId::Audio_SampleRate;
        else if (box == Form_seting->Channels) id = ParameterBoxId::Channels;
        else if (box == Form_seting->Audio_Encoder) id = ParameterBoxId::Audio_Encoder;
        else if (box == Form_seting->Audio_Volume) id = ParameterBoxId::Audio_Volume;
    }
    // Mirrored boxes keep one position; the selection raises the mirror's
    // own change only when its text changes, so the pair stops there.
    if (mirror && mirror->currentIndex() != box->currentIndex()) mirror->setCurrentIndex(box->currentIndex());
    ParameterTexts texts;
    texts.Video_size = BoxText(Video_size);
    texts.video_quality = BoxText(video_quality);
    texts.audio_quality = BoxText(audio_quality);
    if (Form_seting) {
        texts.Video_FrameRate = BoxText(Form_seting->Video_FrameRate);
        texts.Video_Encoder = BoxText(Form_seting->Video_Encoder);
        texts.AspectRatio = BoxText(Form_seting->AspectRatio);
        texts.Audio_SampleRate = BoxText(Form_seting->Audio_SampleRate);
        texts.Channels = BoxText(Form_seting->Channels);
        texts.Audio_Encoder = BoxText(Form_seting->Audio_Encoder);
        texts.Audio_Volume = BoxText(Form_seting->Audio_Volume);
    }
    tessary::Video_sizeChange(target->record, id, texts);
    model_->RefreshAll();
}

TTree* TForm1::SettingsTarget() {
    TaskNode* target = ParameterTarget(list_);
    return target ? &target->record : nullptr;
}

void TForm1::UserProfilesChanged() { RebuildUserDefinedSubmenu(*PROMenu, catalogue_); }

void TForm1::Button_setClick() {
    if (!Form_seting || !SettingsTarget()) return;
    Form_seting->exec();
}

void TForm1::ProfileSettings1Click() {
    if (Button_set->isEnabled()) Button_setClick();
}

// ---- Profile menu and bar ----

int TForm1::ApplyProfileToSelection(int k) {
    BusyFlag = true;
    if (!list_.FirstSelected()) return 0;
    const int count = ApplyProfile(list_, catalogue_, k, [this](TaskNode& row) { ShowTaskParameters(row.record); });
    model_->RefreshAll();
    SetCommandEnabled(Button_set, true);
    SetCommandEnabled(ProfileSettings1, true);
    return count;
}

void TForm1::PROMENUClick(QAction* entry) {
    MenuIdentifier id;
    if (!entry || !ParseMenuIdentifier(TProfileMenu::Identifier(entry).toStdString(), &id) || id.letter == 'R') return;
    const int k = id.number;
    if (!list_.FirstSelected() || !catalogue_.IsValidIndex(k)) return;
    const int count = ApplyProfileToSelection(k);
    if (count > 0) {
        profile_bar->SetLook(TProfileBar::Look::Normal);
        profile_bar->SetProfile(entry->text(), catalogue_.Profile(k).Category);
        Settings settings;
        auto* submenu = qobject_cast<QMenu*>(entry->parent());
        const QString root = submenu ? TProfileMenu::Identifier(submenu->menuAction()) : QString();
        settings.SetLastClickRoot(root.toStdString());
        settings.SetLastClickSubitem(submenu ? submenu->actions().indexOf(entry) : -1);
        if (k != DefaultProfile) {
            DefaultProfile = k;
            settings.SetDefaultProfile(k);
            PushRecentProfile(settings, k);
            // The entry may belong to the Recent submenu: rebuild once the
            // menu has finished with it.
            QTimer::singleShot(0, this, [this] { RebuildRecentSubmenu(*PROMenu, catalogue_, Settings()); });
        }
    }
    Tree1->viewport()->update();
    SetCommandEnabled(Button_set, true);
    SetCommandEnabled(ProfileSettings1, true);
    BusyFlag = false;
}

void TForm1::ShowProfileMenu(int dx, int dy) {
    Settings settings;
    PROMenu->state().lastClickRoot = Q(settings.LastClickRoot());
    const std::int64_t subitem = settings.LastClickSubitem();
    PROMenu->state().lastClickSubitem = subitem >= -1 && subitem < 100000 ? static_cast<int>(subitem) : -1;
    PROMenu->popup(profile_bar->mapToGlobal(QPoint(dx, dy)));
}

void TForm1::casdf1Click() { ChangeProfile1Click(); }

void TForm1::ChangeProfile1Click() {
    PROMenu->state().autoOpen = false;
    ShowProfileMenu(200, -330);
}

void TForm1::profile_barMouseEnter() { profile_bar->SetLook(TProfileBar::Look::Hover); }
void TForm1::profile_barMouseLeave() { profile_bar->SetLook(TProfileBar::Look::Normal); }

void TForm1::profile_barMouseDown(Qt::MouseButton button) {
    if (button == Qt::RightButton) return;
    profile_bar->SetLook(TProfileBar::Look::Pressed);
    PROMenu->state().autoOpen = true;
    ShowProfileMenu(200, -80);
}

void TForm1::profile_barMouseUp(Qt::MouseButton button) {
    if (button == Qt::RightButton) return;
    profile_bar->SetLook(TProfileBar::Look::Normal);
}

// ---- Output folder ----

void TForm1::YCLButton5Click() {
    const QString folder = FileDialogs().ChooseFolder(this, QStringLiteral("Output Folder"), video_name1->text());
    if (folder.isEmpty()) return;
    video_name1->setText(folder);
    if (!Settings().SetOutputDir(folder.toStdString())) {
        ShowMessage(this, MessageKind::Warning, QStringLiteral("Can not write the settings file Setup.ini."));
    }
}

void TForm1::bsSkinButton1Click() {
    const QString folder = video_name1->text();
    // The default output folder is made on first use.
    QDir().mkpath(folder);
    OpenWithShell(folder);
}

void TForm1::YCLButton_openClick() {
    const QString folder = Q(Settings().Snapshot());
    QDir().mkpath(folder);
    OpenWithShell(folder);
}

// ---- Help ----

void TForm1::HomePage1Click() { OpenWithShell(QString::fromLatin1(kVendorHost)); }
void TForm1::ProductPage1Click() {
    OpenWithShell(QString::fromLatin1(kVendorHost) + QString::fromLatin1(kProductPath));
}
void TForm1::Help2Click() {
    const QString help = Q(InProgramFolder(kHelpFile).string());
    if (!QFileInfo::exists(help) || !OpenWithShell(help)) {
        ShowMessage(this, MessageKind::Warning, QStringLiteral("Can not open the help file ") + help);
    }
}
void TForm1::Email1Click() { OpenWithShell(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress)); }

// ---- Tray, closing ----

void TForm1::TrayOpenWindowClick() {
    TrayIcon1->hide();
    hiddenInTray_ = false;
    ActivateFromAnotherStart();
    if (Form_Convert) Form_Convert->OpenWindowFromTray();
    QApplication::processEvents();
}

void TForm1::TrayExitClick() {
    if (Form_Convert && run_.RunActive) {
        Form_Convert->Exit2Click();
        return;
    }
    close();
}

void TForm1::Pause1Click() {
    if (Form_Convert && run_.RunActive) Form_Convert->Pause1Click();
}

void TForm1::Exit1Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
    // Once a conversion was started, nothing of it may reach a window that is
    // going away: detach the notifications, stop and wait for the worker.
    if (ConverterState != -1) {
        ConverterState = -1;
        try {
            converter_->SetObserver(nullptr);
            converter_->SetCustomHook({});
            converter_->Stop(true);
        } catch (...) {
            QApplication::beep();
        }
    }
    TrayIcon1->hide();
    event->accept();
}

// ---- Conversion run ----

void TForm1::AttachConvertDialog(TForm_Convert* dialog) { Form_Convert = dialog; }

void TForm1::YCLButton_RUNClick() {
    if (!Form_Convert) return;
    if (Form_Convert->StartRun()) ConverterState = 1;
}

void TForm1::StartConversion1Click() {
    if (YCLButton_RUN->isEnabled()) YCLButton_RUNClick();
}

void TForm1::AfterDoneClick(QAction* entry) {
    const QList<QAction*> entries = AfterDoneGroup->actions();
    const int position = static_cast<int>(entries.indexOf(entry));
    if (position >= 0) afterDone_ = static_cast<AfterDoneAction>(position);
}

void TForm1::RepaintTaskList() {
    model_->RefreshAll();
    Tree1AfterPaint();
}

std::string TForm1::OutputFolderText() const { return video_name1->text().toStdString(); }

void TForm1::SetRunButtonEnabled(bool enabled) {
    SetCommandEnabled(YCLButton_RUN, enabled);
    SetCommandEnabled(StartConversion1, enabled);
}

void TForm1::SetMainWindowEnabled(bool enabled) {
    // The menu bar and the controls; the window itself stays responsive to
    // being restored from the tray.
    centralWidget()->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
    if (enabled) Tree1AfterPaint();
}

void TForm1::SetTrayPicture(int picture) {
    const QPixmap pixmap = ProgramPicture(QStringLiteral("tray_%1.png").arg(picture));
    if (!pixmap.isNull()) TrayIcon1->setIcon(QIcon(pixmap));
}

void TForm1::SetTrayHint(const QString& hint) { TrayIcon1->setToolTip(hint); }

void TForm1::SetTrayPauseEntry(bool enabled, const QString& caption) {
    Pause1->setEnabled(enabled);
    Pause1->setText(caption);
}

void TForm1::HideToTray() {
    // Without a notification area the program must stay reachable: it is
    // minimised instead of hidden.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    TrayIcon1->show();
    hiddenInTray_ = true;
    if (Form_Convert) Form_Convert->hide();
    hide();
}

void TForm1::CloseMainWindow() { close(); }

void TForm1::StartCloseTimer() { Timer_close->start(); }


}  // namespace tessary
