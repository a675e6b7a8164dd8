#include "app/ui/main_window.h"

#include <QAction>
#include <QFontMetrics>
#include <algorithm>
#include <initializer_list>
#include <vector>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QToolButton>

#include "app/ui/main_window_private.h"
#include "app/ui/session.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/ui/TForm_Convert.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "platform/program_folder.h"
#include "platform/ui/desktop.h"
#include "platform/ui/seek_slider.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/library_check.h"
#include "platform/ui/message_box.h"
#include "profiles/ui/pictures.h"
#include "profiles/ui/profile_bar.h"
#include "profiles/ui/profile_menu.h"
#include "profiles/ui/save_profile_dialog.h"

// Building the window, creation, the output folder, the links and closing.
// The other features' member functions live in main_window_<feature>.cpp.

namespace tessary {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QAction* MenuEntry(QMenu* menu, const char* caption, const char* name, bool enabled) {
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

int ButtonContentWidth(const QAbstractButton* button) {
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    // The program's buttons: 4 pixels of padding and a 1-pixel border a side,
    // and a little air.
    return text + icon + 2 * (4 + 1) + 6;
}

void UseIcon(QAbstractButton* button, const char* name) {
    const QPixmap picture = ProgramPicture(QStringLiteral("buttons/") + QString::fromLatin1(name));
    if (!picture.isNull()) button->setIcon(QIcon(picture));
}

void UseIcon(QAction* action, const char* name) {
    const QPixmap picture = ProgramPicture(QStringLiteral("buttons/") + QString::fromLatin1(name));
    if (!picture.isNull()) action->setIcon(QIcon(picture));
}

namespace {

constexpr const char* kHelpFile = "Help.html";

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

TForm1::TForm1(Session& session, QWidget* parent)
    : QMainWindow(parent),
      list_(session.Tasks()),
      player_(&session.player()),
      converter_(&session.converter()),
      run_(session.Run()),
      effects_(session.Effects()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tessary"));
    setFixedSize(824, 528);
    CheckLibraries = [] { return CheckMediaLibraries().ok; };
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    model_ = new TaskTreeModel(list_, this);
    BuildMenus();
    BuildControls();
    BuildTray();
    BuildPlayer();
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
    BuildMerge();
    connect(YCLButton_RUN, &QPushButton::clicked, this, &TForm1::YCLButton_RUNClick);
    connect(StartConversion1, &QAction::triggered, this, &TForm1::StartConversion1Click);
    connect(AfterDoneGroup, &QActionGroup::triggered, this, &TForm1::AfterDoneClick);
}

TForm1::~TForm1() {
    // The session's player stays: none of its events may reach the window
    // any more.
    ClosePlayer();
    // The session's converter stays too: a run still going (the window went
    // without being closed) ends before the progress dialog, its observer.
    if (converter_->IsWorking()) converter_->Stop(true);
    // The dialogs refer back to the window (the progress dialog as its run
    // host), so they go while it is whole, the last one made first.
    std::vector<QPointer<QDialog>> dialogs;
    for (QObject* child : children()) {
        if (auto* dialog = qobject_cast<QDialog*>(child)) dialogs.emplace_back(dialog);
    }
    for (auto dialog = dialogs.rbegin(); dialog != dialogs.rend(); ++dialog) delete dialog->data();
    Form_Convert = nullptr;
    // The records stay with the session's list; nothing is written at the end.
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
    NoActions1 = MenuEntry(AfterDone1, "No Action", "NoActions1");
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
    NoActions1->setChecked(true);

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

    // Player panel: its back and the snapshot folder's button; the panel
    // itself comes with the player (BuildPlayer).
    auto* playerBack = new QFrame(client);
    playerBack->setObjectName(QStringLiteral("PlayerBack"));
    playerBack->setGeometry(4, 4, 290, 298);
    YCLButton_open = PlayerButton(client, QStyle::SP_DirOpenIcon, "YCLButton_open", "Open the snapshot folder", 148);
    YCLButton_open->setGeometry(148, 272, 20, 20);
    YCLButton_open->setEnabled(true);
    connect(YCLButton_open, &QToolButton::clicked, this, &TForm1::YCLButton_openClick);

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
    // Every column shows inside the list at the list's type: the narrow ones
    // get what their caption and their widest usual text need, the profile
    // and the file name share the rest.
    const QFontMetrics metrics(listFont);
    const auto need = [&metrics](std::initializer_list<const char*> texts) {
        int width = 0;
        for (const char* text : texts) width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(text)));
        return width + 12;  // the header's padding and separator
    };
    const int duration = need({"Duration", "00:00:00.000"});
    const int size = need({"Size", "999.99 MB"});
    const int estimated = need({"Estimated Size", "999.99 MB"});
    const int states = need({"States", "Converting"});
    const int frame = 2 * Tree1->frameWidth();
    const int scrollBar = Tree1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Tree1);
    const int rest = Tree1->width() - frame - scrollBar - duration - size - estimated - states;
    const int profile = rest * 2 / 5;
    header->resizeSection(TaskTreeModel::ColumnFileName, rest - profile);
    header->resizeSection(TaskTreeModel::ColumnDuration, duration);
    header->resizeSection(TaskTreeModel::ColumnSize, size);
    header->resizeSection(TaskTreeModel::ColumnProfile, profile);
    header->resizeSection(TaskTreeModel::ColumnEstimated, estimated);
    header->resizeSection(TaskTreeModel::ColumnStates, states);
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
    AcceptDesktopDrops();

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
    // Each button as wide as its icon and caption need, the room left over
    // shared out, the row as wide as the list.
    {
        constexpr int kRowLeft = 299;
        constexpr int kRowWidth = 515;
        constexpr int kGap = 4;
        int needed[7] = {};
        int sum = 0;
        for (int i = 0; i < 7; ++i) {
            needed[i] = ButtonContentWidth(row[i]);
            sum += needed[i];
        }
        const int spare = std::max(0, kRowWidth - sum - 6 * kGap);
        int left = kRowLeft;
        for (int i = 0; i < 7; ++i) {
            const int width = i == 6 ? kRowLeft + kRowWidth - left : needed[i] + spare / 7;
            row[i]->setGeometry(left, 331, width, 28);
            left += width + kGap;
        }
    }
    UseIcon(Button_set, "icon_settings.png");
    connect(YCLButton_add, &QPushButton::clicked, this, &TForm1::YCLButton_addClick);
    connect(YCLButton_remove, &QPushButton::clicked, this, &TForm1::YCLButton_removeClick);
    connect(YCLButton_profile, &QPushButton::clicked, this, &TForm1::YCLButton_profileClick);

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
    // A file with sound and no picture: the sound picture of the profile
    // categories.
    normal.emplace_back(ProgramPicture(QStringLiteral("imagelist3_1.png")));
    for (int i = 0; i < 6; ++i) state.emplace_back(ProgramPicture(QStringLiteral("rows/state_%1.png").arg(i)));
    model_->SetRowPictures(std::move(normal), std::move(state));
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

void TForm1::FormShow() {
    AutomaticUpdateCheck();
    QApplication::processEvents();
    CentreOnScreen();
}

void TForm1::AttachDialogs(TForm_seting* settings, TForm_SavePro* saveProfile) {
    Form_seting = settings;
    Form_SavePro = saveProfile;
}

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
    // Opening makes no folder: the default one is made by the first snapshot.
    OpenWithShell(Q(snapshotSettings_.Folder()));
}

// The vendor's pages and support address are settings ([Vendor] of Setup.ini).
void TForm1::HomePage1Click() { OpenWithShell(Q(Settings().VendorHost())); }

void TForm1::ProductPage1Click() {
    const Settings settings;
    OpenWithShell(Q(settings.VendorHost() + settings.ProductPath()));
}

void TForm1::Help2Click() {
    const QString help = Q(InProgramFolder(kHelpFile).string());
    if (!QFileInfo::exists(help)) {
        ShowMessage(this, MessageKind::Warning, QStringLiteral("Can not open the help file ") + help);
        return;
    }
    if (OpenWithShell(help)) return;
    // No browser took it: the program shows the help itself.
    if (!helpWindow_) {
        helpWindow_ = new QTextBrowser(this);
        helpWindow_->setObjectName(QStringLiteral("HelpWindow"));
        helpWindow_->setWindowFlag(Qt::Window);
        helpWindow_->setWindowTitle(QStringLiteral("Tessary Help"));
        helpWindow_->setOpenExternalLinks(true);
        helpWindow_->resize(720, 560);
    }
    helpWindow_->setSource(QUrl::fromLocalFile(help));
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}

void TForm1::Email1Click() { OpenWithShell(QStringLiteral("mailto:") + Q(Settings().SupportAddress())); }

void TForm1::Exit1Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
    ClosePlayer();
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
    closed_ = true;
    // Closing this window ends the program. Qt ends it by itself only when
    // the last visible window closes, not when the window was hidden in the
    // tray: the end is queued, and leaves every loop (a message box's too).
    // Before the event loop runs, start-up sees Closed() and does not run it.
    QTimer::singleShot(0, qApp, [] {
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
    });
}

}  // namespace tessary
