/*
 * Builds the main window and handles start-up, the output folder, the links and closing. The
 * constructor builds menus, controls, tray, player and merge at fixed pixel positions in an 824 x
 * 528 window. FormCreate must then succeed before the window is used: it checks the media
 * libraries and loads the profile catalogue. Commands whose feature is unavailable are kept in
 * unavailable_, and SetCommandEnabled keeps them disabled whatever it is asked. The session owns
 * the player, converter and task list, so closing and destruction detach the window from them and
 * stop a running conversion. Closing the window also queues the program's exit.
 */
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
#include <QWindow>
#include <QToolButton>

#include "app/ui/main_window_private.h"
#include "app/ui/session.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/ui/progress_dialog.h"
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

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Adds an entry with the given caption and object name, enabled or disabled as asked; both strings
// are read as Latin-1.
QAction* MenuEntry(QMenu* menu, const char* caption, const char* name, bool enabled) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

// Qt::TabFocus lets the button take focus from the keyboard only, so a click does not pull focus
// away from the list.
QPushButton* Button(QWidget* owner, const char* caption, const char* name, const QRect& geometry) {
    auto* button = new QPushButton(QString::fromLatin1(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Only when data/pictures/buttons/<name>.png exists, a style sheet draws the button from that
// picture, with _hover, _pressed and _disabled variants picked by suffix. Text and icon are
// cleared so only the picture shows. Without the base file the button is left unchanged.
void UsePictureLooks(QAbstractButton* button, const QString& name) {
    const QString folder = QString::fromStdString(InProgramFolder("data/pictures/buttons").string());
    const QString base = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(base + QStringLiteral(".png"))) return;
    // The class name loses its namespace (text after the last ':'), giving for example
    // QPushButton#startButton, so the sheet applies to this one button only.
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

// Example: a 40-pixel caption with a 16-pixel icon gives 40 + 20 + 10 + 6 = 76.
int ButtonContentWidth(const QAbstractButton* button) {
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    // The program's buttons: 4 pixels of padding and a 1-pixel border a side,
    // and a little air.
    return text + icon + 2 * (4 + 1) + 6;
}

// A missing picture leaves the button's current icon.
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

// Starts with the style's standard icon, which UsePictureLooks replaces when a picture file
// exists. The button starts disabled, 28 x 28 at height 268, with its left edge given.
QToolButton* PlayerButton(QWidget* owner, QStyle::StandardPixmap icon, const char* name, const char* picture,
                          const char* tip, int left) {
    auto* button = new QToolButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(owner->style()->standardIcon(icon));
    button->setToolTip(QString::fromLatin1(tip));
    button->setGeometry(left, 268, 28, 28);
    button->setEnabled(false);
    UsePictureLooks(button, QString::fromLatin1(picture));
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
        // Only the bottom strip of the picture is used. Example: a 600-pixel-high picture in a
        // 528-pixel-high widget is drawn from source y 72 down to its foot, stretched across the
        // widget's width.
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

// model_ is made before BuildControls, which gives it to the list view. The feature loop comes
// after the builders because it names their actions and buttons.
MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent),
      list_(session.Tasks()),
      player_(&session.player()),
      converter_(&session.converter()),
      run_(session.Run()),
      effects_(session.Effects()) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tessary"));
    setFixedSize(824, 528);
    // These are replaceable functions; FormCreate treats an empty CheckLibraries as a failed
    // check.
    CheckLibraries = [] { return CheckMediaLibraries().ok; };
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // A minimised window is unmapped, so nothing of it is exposed.
    WindowMinimised = [this] { return windowHandle() == nullptr || !windowHandle()->isExposed(); };
    model_ = new TaskTreeModel(list_, this);
    BuildMenus();
    BuildControls();
    BuildTray();
    BuildPlayer();
    // Once started, it fires a single time a second later (it stops itself) and closes the window.
    closeTimer = new QTimer(this);
    closeTimer->setObjectName(QStringLiteral("closeTimer"));
    closeTimer->setInterval(1000);
    connect(closeTimer, &QTimer::timeout, this, [this] {
        closeTimer->stop();
        close();
    });
    // Features that come with later work stay disabled until they are there.
    for (QObject* command : {static_cast<QObject*>(informationAction), static_cast<QObject*>(preferencesAction),
                             static_cast<QObject*>(mergeAction), static_cast<QObject*>(clipAction),
                             static_cast<QObject*>(cropAction), static_cast<QObject*>(effectsAction),
                             static_cast<QObject*>(aboutAction),
                             static_cast<QObject*>(addEffectEntry), static_cast<QObject*>(addClipEntry),
                             static_cast<QObject*>(addCropEntry), static_cast<QObject*>(informationEntry),
                             static_cast<QObject*>(button_merge), static_cast<QObject*>(button_clip),
                             static_cast<QObject*>(Button_Crop), static_cast<QObject*>(button_effect)}) {
        // These enter unavailable_, so a later SetCommandEnabled(…, true) leaves them disabled.
        SetFeatureAvailable(command, false);
    }
    BuildMerge();
    connect(startButton, &QPushButton::clicked, this, &MainWindow::OnStartClicked);
    connect(startConversionAction, &QAction::triggered, this, &MainWindow::OnStartConversionCommand);
    connect(afterDoneGroup, &QActionGroup::triggered, this, &MainWindow::AfterDoneClick);
}

MainWindow::~MainWindow() {
    // Reads still under way are given up, and none comes back any more.
    readPool_.reset();
    if (briefWorks_) {
        // closed is set under the briefWorks_ mutex, so code that reads it under the same lock
        // sees it from here on.
        std::lock_guard lock(briefWorks_->mutex);
        briefWorks_->closed = true;
    }
    // The session's player stays: none of its events may reach the window
    // any more.
    ClosePlayer();
    // The session's converter stays too: a run still going (the window went
    // without being closed) ends before the progress dialog, its observer.
    // Bounded: a stopped task that does not end within the converter's grace
    // (2 s) has its worker abandoned, and Stop returns.
    if (converter_->IsWorking()) converter_->Stop(true);
    // The dialogs refer back to the window (the progress dialog as its run
    // host), so they go while it is whole, the last one made first.
    std::vector<QPointer<QDialog>> dialogs;
    // children() is in creation order. QPointer turns to null for a dialog that an earlier delete
    // already destroyed, and deleting null does nothing.
    for (QObject* child : children()) {
        if (auto* dialog = qobject_cast<QDialog*>(child)) dialogs.emplace_back(dialog);
    }
    for (auto dialog = dialogs.rbegin(); dialog != dialogs.rend(); ++dialog) delete dialog->data();
    // The pointer is cleared because the dialog it named was deleted above.
    progressDialog = nullptr;
    // The records stay with the session's list; nothing is written at the end.
    try {
        // Close may throw, and an exception leaving a destructor ends the program, so a failure
        // only beeps.
        if (probe_) probe_->Close();
    } catch (...) {
        QApplication::beep();
    }
}

// Making a command available only takes it out of the set; it stays disabled until
// SetCommandEnabled enables it.
void MainWindow::SetFeatureAvailable(QObject* command, bool available) {
    if (available) unavailable_.remove(command);
    else unavailable_.insert(command);
    if (!available) {
        if (auto* action = qobject_cast<QAction*>(command)) action->setEnabled(false);
        if (auto* widget = qobject_cast<QWidget*>(command)) widget->setEnabled(false);
    }
}

// The result is enabled only if asked and the command is not in unavailable_. A QAction is tried
// first, then a QWidget.
void MainWindow::SetCommandEnabled(QObject* command, bool enabled) {
    const bool value = enabled && !unavailable_.contains(command);
    if (auto* action = qobject_cast<QAction*>(command)) action->setEnabled(value);
    else if (auto* widget = qobject_cast<QWidget*>(command)) widget->setEnabled(value);
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    addFilesAction = MenuEntry(file, "Add Files", "addFilesAction");
    addFolderAction = MenuEntry(file, "Add Folder", "addFolderAction");
    informationAction = MenuEntry(file, "Information", "informationAction", false);
    preferencesAction = MenuEntry(file, "Preferences...", "preferencesAction");
    file->addSeparator();
    exitAction = MenuEntry(file, "Exit", "exitAction");

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    removeAction = MenuEntry(edit, "Remove", "removeAction", false);
    clearAction = MenuEntry(edit, "Clear", "clearAction", false);
    selectAllAction = MenuEntry(edit, "Select All", "selectAllAction", false);
    profileSettingsAction = MenuEntry(edit, "Profile Settings", "profileSettingsAction", false);
    checkAllAction = MenuEntry(edit, "Check All", "checkAllAction", false);
    uncheckAllAction = MenuEntry(edit, "Uncheck All", "uncheckAllAction", false);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("Tools"));
    addProfileAction = MenuEntry(tools, "Add Profile", "addProfileAction", false);
    mergeAction = MenuEntry(tools, "Merge", "mergeAction", false);
    clipAction = MenuEntry(tools, "Clip", "clipAction", false);
    cropAction = MenuEntry(tools, "Crop", "cropAction", false);
    effectsAction = MenuEntry(tools, "Effects", "effectsAction", false);

    QMenu* actions = menuBar()->addMenu(QStringLiteral("Actions"));
    startConversionAction = MenuEntry(actions, "Start Conversion", "startConversionAction");
    afterDoneMenu = actions->addMenu(QStringLiteral("After Done"));
    afterDoneMenu->setObjectName(QStringLiteral("afterDoneMenu"));
    // In an exclusive group, checking one After Done entry unchecks the others. "No Action" is
    // checked at the start.
    afterDoneGroup = new QActionGroup(this);
    afterDoneGroup->setExclusive(true);
    noAfterDoneAction = MenuEntry(afterDoneMenu, "No Action", "noAfterDoneAction");
    exitAfterDoneAction = MenuEntry(afterDoneMenu, "Exit", "exitAfterDoneAction");
    openFolderAfterDoneAction = MenuEntry(afterDoneMenu, "Open Destination Folder", "openFolderAfterDoneAction");
    exitAndOpenFolderAfterDoneAction =
        MenuEntry(afterDoneMenu, "Exit and Open Destination Folder", "exitAndOpenFolderAfterDoneAction");
    restartAfterDoneAction = MenuEntry(afterDoneMenu, "Restart Computer", "restartAfterDoneAction");
    shutDownAfterDoneAction = MenuEntry(afterDoneMenu, "Shut Down", "shutDownAfterDoneAction");
    // The menu holds the six After Done entries, and each one becomes checkable and joins the
    // group.
    for (QAction* entry : afterDoneMenu->actions()) {
        entry->setCheckable(true);
        afterDoneGroup->addAction(entry);
    }
    noAfterDoneAction->setChecked(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    homePageAction = MenuEntry(help, "Home Page", "homePageAction");
    productPageAction = MenuEntry(help, "Product Page", "productPageAction");
    helpAction = MenuEntry(help, "Help", "helpAction");
    emailAction = MenuEntry(help, "Email", "emailAction");
    aboutAction = MenuEntry(help, "About", "aboutAction");

    // Keys of the usual desktop commands.
    addFilesAction->setShortcut(QKeySequence::Open);
    removeAction->setShortcut(QKeySequence::Delete);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    exitAction->setShortcut(QKeySequence::Quit);
    connect(addFilesAction, &QAction::triggered, this, &MainWindow::OnAddFilesCommand);
    connect(addFolderAction, &QAction::triggered, this, &MainWindow::OnAddFolderCommand);
    connect(exitAction, &QAction::triggered, this, &MainWindow::OnExitCommand);
    connect(removeAction, &QAction::triggered, this, &MainWindow::OnRemoveCommand);
    connect(clearAction, &QAction::triggered, this, &MainWindow::OnClearCommand);
    connect(selectAllAction, &QAction::triggered, this, &MainWindow::OnSelectAllCommand);
    connect(profileSettingsAction, &QAction::triggered, this, &MainWindow::OnProfileSettingsCommand);
    connect(checkAllAction, &QAction::triggered, this, &MainWindow::OnCheckAllCommand);
    connect(uncheckAllAction, &QAction::triggered, this, &MainWindow::OnUncheckAllCommand);
    connect(addProfileAction, &QAction::triggered, this, &MainWindow::OnAddProfileCommand);
    connect(homePageAction, &QAction::triggered, this, &MainWindow::OnHomePageCommand);
    connect(productPageAction, &QAction::triggered, this, &MainWindow::OnProductPageCommand);
    connect(helpAction, &QAction::triggered, this, &MainWindow::OnHelpCommand);
    connect(emailAction, &QAction::triggered, this, &MainWindow::OnEmailCommand);

    // Popup menu of the list.
    taskListMenu = new QMenu(this);
    taskListMenu->setObjectName(QStringLiteral("taskListMenu"));
    changeProfileEntry = MenuEntry(taskListMenu, "Change Profile", "changeProfileEntry");
    addEffectEntry = MenuEntry(taskListMenu, "Add Effect", "addEffectEntry");
    addClipEntry = MenuEntry(taskListMenu, "Add Clip", "addClipEntry");
    addCropEntry = MenuEntry(taskListMenu, "Add Crop", "addCropEntry");
    taskListMenu->addSeparator();
    removeEntry = MenuEntry(taskListMenu, "Remove", "removeEntry");
    clearEntry = MenuEntry(taskListMenu, "Clear", "clearEntry");
    checkAllEntry = MenuEntry(taskListMenu, "Check All", "checkAllEntry");
    uncheckAllEntry = MenuEntry(taskListMenu, "Uncheck All", "uncheckAllEntry");
    taskListMenu->addSeparator();
    informationEntry = MenuEntry(taskListMenu, "Information", "informationEntry");
    connect(changeProfileEntry, &QAction::triggered, this, &MainWindow::OnChangeProfileCommand);
    connect(removeEntry, &QAction::triggered, this, &MainWindow::OnRemoveClicked);
    connect(clearEntry, &QAction::triggered, this, &MainWindow::OnClearCommand);
    connect(checkAllEntry, &QAction::triggered, this, &MainWindow::OnCheckAllCommand);
    connect(uncheckAllEntry, &QAction::triggered, this, &MainWindow::OnUncheckAllCommand);

    UseIcon(addFilesAction, "icon_add.png");
    UseIcon(informationAction, "icon_info.png");
    UseIcon(informationEntry, "icon_info.png");
    UseIcon(removeAction, "icon_remove.png");
    UseIcon(removeEntry, "icon_remove.png");
    UseIcon(profileSettingsAction, "icon_settings.png");
    UseIcon(mergeAction, "icon_merge.png");
    UseIcon(clipAction, "icon_clip.png");
    UseIcon(addClipEntry, "icon_clip.png");
    UseIcon(cropAction, "icon_crop.png");
    UseIcon(addCropEntry, "icon_crop.png");
    UseIcon(effectsAction, "icon_effect.png");
    UseIcon(addEffectEntry, "icon_effect.png");

    // The profile menu.
    PROMenu = new TProfileMenu(std::make_shared<ProfileMenuState>(), this);
    PROMenu->setObjectName(QStringLiteral("PROMenu"));
    connect(PROMenu, &TProfileMenu::profileChosen, this, &MainWindow::PROMENUClick);
}

void MainWindow::BuildControls() {
    auto* client = new BackgroundWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // Player panel: its back and the snapshot folder's button; the panel
    // itself comes with the player (BuildPlayer).
    auto* playerBack = new QFrame(client);
    playerBack->setObjectName(QStringLiteral("PlayerBack"));
    playerBack->setGeometry(4, 4, 290, 298);
    snapshotFolderButton = PlayerButton(client, QStyle::SP_DirOpenIcon, "snapshotFolderButton", "open",
                                        "Open the snapshot folder", 148);
    // It is moved to 272 and shrunk to 20 x 20 after PlayerButton, and unlike the player's own
    // buttons it starts enabled.
    snapshotFolderButton->setGeometry(148, 272, 20, 20);
    snapshotFolderButton->setEnabled(true);
    connect(snapshotFolderButton, &QToolButton::clicked, this, &MainWindow::OnSnapshotFolderClicked);

    // Quick parameters.
    auto* quickBack = new QFrame(client);
    quickBack->setObjectName(QStringLiteral("QuickBack"));
    quickBack->setGeometry(4, 306, 290, 108);
    const char* const labels[3] = {"Resolution:", "Video Bit Rate:", "Audio Bit Rate:"};
    const char* const names[3] = {"Video_size", "video_quality", "audio_quality"};
    QComboBox* boxes[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Rows are 26 pixels apart: captions at y 312, 338 and 364.
        Caption(client, labels[i], QRect(12, 312 + i * 26, 96, 22));
        boxes[i] = new QComboBox(client);
        boxes[i]->setObjectName(QString::fromLatin1(names[i]));
        boxes[i]->setGeometry(110, 311 + i * 26, 178, 24);
    }
    Video_size = boxes[0];
    video_quality = boxes[1];
    audio_quality = boxes[2];
    for (QComboBox* box : boxes) {
        // All three boxes call the same handler, which is passed the box that changed.
        connect(box, &QComboBox::currentTextChanged, this, [this, box] { Video_sizeChange(box); });
    }
    Button_set = Button(client, "Advanced", "Button_set", QRect(188, 387, 100, 23));
    Button_set->setEnabled(false);
    connect(Button_set, &QPushButton::clicked, this, &MainWindow::Button_setClick);

    // Task list.
    taskListView = new TaskTreeView(client);
    taskListView->setObjectName(QStringLiteral("taskListView"));
    taskListView->setGeometry(299, 23, 515, 300);
    auto* listCaption = Caption(client, "Task List", QRect(301, 2, 200, 20));
    listCaption->setObjectName(QStringLiteral("ListCaption"));
    taskListView->setModel(model_);
    taskListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    taskListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    taskListView->setRootIsDecorated(true);
    taskListView->setUniformRowHeights(true);
    taskListView->setAllColumnsShowFocus(true);
    taskListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    taskListView->setExpandsOnDoubleClick(false);
    taskListView->setContextMenuPolicy(Qt::CustomContextMenu);
    taskListView->setIconSize(QSize(16, 16));
    // The narrow columns take the list's compact type.
    QFont listFont = taskListView->font();
    listFont.setPixelSize(11);
    listFont.setStretch(QFont::SemiCondensed);
    taskListView->setFont(listFont);
    // The header gets the same font, so the widths measured with these metrics fit both.
    taskListView->header()->setFont(listFont);
    QHeaderView* header = taskListView->header();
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
        // Widest of the given texts plus 12. Example: if "00:00:00.000" measures 70 and "Duration"
        // 48, the column gets 82.
        return width + 12;  // the header's padding and separator
    };
    const int duration = need({"Duration", "00:00:00.000"});
    const int size = need({"Size", "999.99 MB"});
    const int estimated = need({"Estimated Size", "999.99 MB"});
    const int states = need({"States", "Converting"});
    const int frame = 2 * taskListView->frameWidth();
    const int scrollBar = taskListView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, taskListView);
    // Example: with a frame of 2, a scroll bar of 16 and narrow columns of 82 + 64 + 86 + 66 =
    // 298, rest is 515 - 2 - 16 - 298 = 199. Profile gets 199 * 2 / 5 = 79, and the file name gets
    // 120.
    const int rest = taskListView->width() - frame - scrollBar - duration - size - estimated - states;
    const int profile = rest * 2 / 5;
    header->resizeSection(TaskTreeModel::ColumnFileName, rest - profile);
    header->resizeSection(TaskTreeModel::ColumnDuration, duration);
    header->resizeSection(TaskTreeModel::ColumnSize, size);
    header->resizeSection(TaskTreeModel::ColumnProfile, profile);
    header->resizeSection(TaskTreeModel::ColumnEstimated, estimated);
    header->resizeSection(TaskTreeModel::ColumnStates, states);
    connect(taskListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::OnSelectionChanged);
    connect(taskListView->selectionModel(), &QItemSelectionModel::currentChanged, this, &MainWindow::OnCurrentChanged);
    connect(taskListView, &TaskTreeView::clicked, this, &MainWindow::OnTaskListClicked);
    connect(taskListView, &TaskTreeView::afterPaint, this, &MainWindow::OnTaskListPainted);
    connect(taskListView, &TaskTreeView::customContextMenuRequested, this, &MainWindow::ShowTaskListMenu);
    // A checkbox change repaints the whole viewport.
    connect(model_, &TaskTreeModel::rowChecked, this, [this] { taskListView->viewport()->update(); });
    connect(model_, &TaskTreeModel::rowsInserted, this, [this](const QModelIndex& parent) {
        // Rows added under a parent expand it so they can be seen.
        if (parent.isValid()) taskListView->expand(parent);
    });

    // The empty-list picture over the list.
    Panel_empty = new QLabel(client);
    Panel_empty->setObjectName(QStringLiteral("Panel_empty"));
    // The panel has the same geometry as the list and covers it; FormCreate raises and shows it.
    // Without the picture it shows a line of text at the foot.
    Panel_empty->setGeometry(299, 23, 515, 300);
    const QPixmap emptyPicture = ProgramPicture(QStringLiteral("empty_list.png"));
    if (!emptyPicture.isNull()) {
        static_cast<QLabel*>(Panel_empty)->setPixmap(emptyPicture);
    } else {
        static_cast<QLabel*>(Panel_empty)->setText(QStringLiteral("Add the video and audio files you want to convert"));
        static_cast<QLabel*>(Panel_empty)->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    // Centred in the 515 x 300 panel: 257 - 84 = 173 from the left and 150 - 22 = 128 from the
    // top, 168 x 44.
    emptyListAddButton = Button(Panel_empty, "Add Files", "emptyListAddButton", QRect(257 - 84, 150 - 22, 168, 44));
    UsePictureLooks(emptyListAddButton, QStringLiteral("add_files"));
    connect(emptyListAddButton, &QPushButton::clicked, this, &MainWindow::OnAddClicked);
    AcceptDesktopDrops();

    // Buttons under the list.
    const char* const captions[7] = {"Add", "Remove", "Profile", "Merge", "Clip", "Crop", "Effect"};
    const char* const buttonNames[7] = {"addButton",   "removeButton", "profileButton",
                                        "button_merge", "button_clip",   "Button_Crop",
                                        "button_effect"};
    QPushButton* row[7] = {};
    for (int i = 0; i < 7; ++i) {
        row[i] = Button(client, captions[i], buttonNames[i], QRect(299 + i * 74, 331, 70, 28));
        // Only Add starts enabled. The 70-pixel widths here are replaced below.
        if (i > 0) row[i]->setEnabled(false);
    }
    addButton = row[0];
    removeButton = row[1];
    profileButton = row[2];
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
        // The room left after the needed widths and six 4-pixel gaps, never below 0.
        const int spare = std::max(0, kRowWidth - sum - 6 * kGap);
        int left = kRowLeft;
        for (int i = 0; i < 7; ++i) {
            // Each button gets its need plus an equal share of spare, and the last one takes what
            // is left, so the row ends at 814. Example: needs totalling 396 give spare 95; each
            // gets +13 and the last gets +17, taking the remainder of 95 / 7.
            const int width = i == 6 ? kRowLeft + kRowWidth - left : needed[i] + spare / 7;
            row[i]->setGeometry(left, 331, width, 28);
            left += width + kGap;
        }
    }
    UseIcon(Button_set, "icon_settings.png");
    connect(addButton, &QPushButton::clicked, this, &MainWindow::OnAddClicked);
    connect(removeButton, &QPushButton::clicked, this, &MainWindow::OnRemoveClicked);
    connect(profileButton, &QPushButton::clicked, this, &MainWindow::OnProfileClicked);

    // Profile bar.
    Caption(client, "Profile:", QRect(12, 421, 56, 20));
    profile_bar = new TProfileBar(client);
    profile_bar->move(70, 420);
    connect(profile_bar, &TProfileBar::mouseEntered, this, &MainWindow::profile_barMouseEnter);
    connect(profile_bar, &TProfileBar::mouseLeft, this, &MainWindow::profile_barMouseLeave);
    connect(profile_bar, &TProfileBar::mousePressed, this, &MainWindow::profile_barMouseDown);
    connect(profile_bar, &TProfileBar::mouseReleased, this, &MainWindow::profile_barMouseUp);

    // Output folder.
    Caption(client, "Output:", QRect(12, 454, 56, 20));
    outputFolderEdit = new QLineEdit(client);
    outputFolderEdit->setObjectName(QStringLiteral("outputFolderEdit"));
    // Read-only: only the folder button changes it, and that also writes the setting.
    outputFolderEdit->setReadOnly(true);
    outputFolderEdit->setGeometry(70, 452, 384, 24);
    outputFolderButton = Button(client, "", "outputFolderButton", QRect(458, 452, 30, 24));
    outputFolderButton->setToolTip(QStringLiteral("Choose the output folder"));
    UseIcon(outputFolderButton, "icon_browse.png");
    openOutputFolderButton = Button(client, "Open", "openOutputFolderButton", QRect(492, 452, 66, 24));
    UseIcon(openOutputFolderButton, "icon_open.png");
    connect(outputFolderButton, &QPushButton::clicked, this, &MainWindow::OnChooseOutputFolderClicked);
    connect(openOutputFolderButton, &QPushButton::clicked, this, &MainWindow::OnOpenOutputFolderClicked);

    // Start.
    startButton = Button(client, "Start", "startButton", QRect(646, 425, 132, 44));
    UsePictureLooks(startButton, QStringLiteral("start"));
    startButton->setEnabled(false);

    // Needs model_, which the constructor has already made.
    LoadRowPictures();
}

void MainWindow::LoadRowPictures() {
    std::vector<QIcon> normal;
    std::vector<QIcon> state;
    for (int i = 0; i < 2; ++i) normal.emplace_back(ProgramPicture(QStringLiteral("rows/normal_%1.png").arg(i)));
    // A file with sound and no picture: the sound picture of the profile
    // categories.
    normal.emplace_back(ProgramPicture(QStringLiteral("imagelist3_1.png")));
    for (int i = 0; i < 6; ++i) state.emplace_back(ProgramPicture(QStringLiteral("rows/state_%1.png").arg(i)));
    // Normal icons 0 and 1 come from the rows folder and index 2 is the sound picture; state icons
    // are 0 to 5. A missing file gives an empty icon at its index.
    model_->SetRowPictures(std::move(normal), std::move(state));
}

void MainWindow::CentreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Same centring as the splash: half the screen minus half the window on each axis.
        move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
    }
}

bool MainWindow::FormCreate() {
    CentreOnScreen();
    Panel_empty->raise();
    Panel_empty->show();
    // probe_ is made before any check, so it exists even when this returns false.
    probe_ = std::make_unique<Probe>();
    // Fails with a warning when the libraries are missing. The output folder and catalogue are
    // read only after this check passes.
    if (!CheckLibraries || !CheckLibraries()) {
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kRequiredFilesMissing));
        return false;
    }
    profile_bar->SetLook(TProfileBar::Look::Normal);
    outputFolderEdit->setText(Q(Settings().OutputDir()));
    model_->Clear();
    const CatalogueLoadResult loaded = catalogue_.Load();
    if (!loaded.ok() || catalogue_.size() == 0) {
        // The detail goes only to hiddenLog_; the user sees the general message.
        hiddenLog_ << Q(loaded.detail);
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kRequiredFilesMissing));
        return false;
    }
    // The profile menu is built only from a catalogue that loaded with at least one profile.
    BuildProfileMenu(*PROMenu, catalogue_, Settings());
    ShowDefaultProfile();
    return true;
}

void MainWindow::FormShow() {
    AutomaticUpdateCheck();
    // Bounded: one round of pending events (the window's first paint and
    // placement) before it is centred; no file is read by then.
    QApplication::processEvents();
    CentreOnScreen();
    // Said once, over the shown window: the settings read as their defaults
    // and no change is written over the file that could not be read.
    if (const std::string problem = Settings().Problem(); !problem.empty()) {
        // A zero-delay timer shows the message from the event loop after FormShow returns, over
        // the visible window. The text is copied into the lambda.
        QTimer::singleShot(0, this, [this, problem] {
            ShowMessage(this, MessageKind::Warning, QString::fromStdString(problem));
        });
    }
}

// Only stores the pointers. The dialogs are children of the window, and the destructor deletes
// them.
void MainWindow::AttachDialogs(ProfileSettingsDialog* settings, SaveProfileDialog* saveProfile) {
    profileSettingsDialog = settings;
    saveProfileDialog = saveProfile;
}

void MainWindow::OnChooseOutputFolderClicked() {
    const QString folder = FileDialogs().ChooseFolder(this, QStringLiteral("Output Folder"), outputFolderEdit->text());
    // An empty result is a cancel.
    if (folder.isEmpty()) return;
    outputFolderEdit->setText(folder);
    // The field already shows the new folder, so if the write fails the folder is used for this
    // session but not saved.
    if (!Settings().SetOutputDir(folder.toStdString())) {
        ShowMessage(this, MessageKind::Warning, QStringLiteral("Can not write the settings file Setup.ini."));
    }
}

void MainWindow::OnOpenOutputFolderClicked() {
    const QString folder = outputFolderEdit->text();
    // The default output folder is made on first use.
    QDir().mkpath(folder);
    OpenFolderOrSayWhere(this, folder);
}

void MainWindow::OnSnapshotFolderClicked() {
    // Opening makes no folder: the default one is made by the first snapshot.
    OpenFolderOrSayWhere(this, Q(snapshotSettings_.Folder()));
}

// The vendor's pages and support address are settings ([Vendor] of Setup.ini).
void MainWindow::OnHomePageCommand() { OpenWithShell(Q(Settings().VendorHost())); }

void MainWindow::OnProductPageCommand() {
    const Settings settings;
    // A single Settings is read for both parts, and they are joined with no separator added.
    OpenWithShell(Q(settings.VendorHost() + settings.ProductPath()));
}

void MainWindow::OnHelpCommand() {
    const QString help = Q(InProgramFolder(kHelpFile).string());
    if (!QFileInfo::exists(help)) {
        ShowMessage(this, MessageKind::Warning, QStringLiteral("Can not open the help file ") + help);
        return;
    }
    // OpenWithShell reports whether anything took the file.
    if (OpenWithShell(help)) return;
    // No browser took it: the program shows the help itself.
    if (!helpWindow_) {
        // Made once and reused. It is a child with the Window flag, so it is its own top-level
        // window and is deleted with the main window.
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

// The support address becomes a mailto: link for the desktop's mail program.
void MainWindow::OnEmailCommand() { OpenWithShell(QStringLiteral("mailto:") + Q(Settings().SupportAddress())); }

void MainWindow::OnExitCommand() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    ClosePlayer();
    // Once a conversion was started, nothing of it may reach a window that is
    // going away: detach the notifications, stop and wait for the worker.
    if (ConversionStarted) {
        // The flag is cleared first, so a second close does not repeat the stop.
        ConversionStarted = false;
        try {
            // The observer and hook are removed before Stop, so nothing the stop reports reaches
            // the closing window.
            converter_->SetObserver(nullptr);
            converter_->SetCustomHook({});
            // Bounded: a stopped task that does not end within the
            // converter's grace (2 s) has its worker abandoned.
            converter_->Stop(true);
        } catch (...) {
            QApplication::beep();
        }
    }
    // Hidden so no tray icon stays behind after the program ends.
    trayIcon->hide();
    event->accept();
    // Read through Closed(), which start-up checks before it runs the event loop.
    closed_ = true;
    // Closing this window ends the program. Qt ends it by itself only when
    // the last visible window closes, not when the window was hidden in the
    // tray: the end is queued, and leaves every loop (a message box's too).
    // Before the event loop runs, start-up sees Closed() and does not run it.
    QTimer::singleShot(0, qApp, [] {
        // The lambda runs during the next event processing. It asks for exit only when an event
        // loop is running on this thread.
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
    });
}

}  // namespace tessary
