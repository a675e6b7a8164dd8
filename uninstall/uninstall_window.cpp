#include "uninstall_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

#include "desktop_entry.h"
#include "product_page.h"
#include "running_check.h"
#include "uninstall_list.h"

// The window's picture is compiled in: the data folder is among what the
// uninstaller removes. The resource lives in a static library, so it is
// registered by hand.
static void LoadWindowPictures() { Q_INIT_RESOURCE(uninstall); }

namespace uninstaller {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 190;

QString Text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    return label;
}

}  // namespace

BoxAnswer MessageBoxPrompts::Show(QWidget* parent, BoxIcon icon, const QString& title, const QString& text,
                                  BoxButtons buttons) {
    const QMessageBox::Icon boxIcon = icon == BoxIcon::Question ? QMessageBox::Question
                                      : icon == BoxIcon::Error  ? QMessageBox::Critical
                                                                : QMessageBox::NoIcon;
    QMessageBox box(boxIcon, title, text,
                    buttons == BoxButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    const int answer = box.exec();
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

Surroundings RealSurroundings() {
    static MessageBoxPrompts prompts;
    Surroundings surroundings;
    surroundings.programFile = QCoreApplication::applicationFilePath().toStdString();
    surroundings.dataFolders = DesktopDataFolders();
    surroundings.lockFile = TessaryLockFile();
    surroundings.prompts = &prompts;
    surroundings.openAddress = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    // The program's own rule: the user's file is a file of its own only
    // when the program folder cannot be written.
    const std::filesystem::path folder = surroundings.programFile.parent_path();
    surroundings.setupFiles = {folder / "Setup.ini"};
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (access(folder.c_str(), W_OK | X_OK) != 0 && !config.isEmpty()) {
        surroundings.setupFiles.push_back(std::filesystem::path(config.toStdString()) / "tessary/Setup.ini");
    }
    return surroundings;
}

TForm_Uninstall::TForm_Uninstall(Surroundings surroundings, QWidget* parent)
    : QWidget(parent), surroundings_(std::move(surroundings)) {
    LoadWindowPictures();
    setObjectName(QStringLiteral("Form_Uninstall"));
    setWindowTitle(QStringLiteral("Tessary Uninstall"));
    setWindowIcon(QIcon(QStringLiteral(":/uninstall/uninstall.png")));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);

    // The white panel at the top: heading, text and picture.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, kWidth, 58);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);
    Label_title = MakeLabel(panel, "Label_title", QStringLiteral("Uninstall Status"), QRect(16, 9, 380, 18));
    QFont bold = Label_title->font();
    bold.setBold(true);
    Label_title->setFont(bold);
    Label_text = MakeLabel(panel, "Label_text",
                           QStringLiteral("Please wait while Tessary is removed from your computer."),
                           QRect(28, 30, 390, 18));
    Image1 = MakeLabel(panel, "Image1", QString(), QRect(kWidth - 48, 13, 32, 32));
    Image1->setPixmap(QPixmap(QStringLiteral(":/uninstall/uninstall.png")));
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(0, 58, kWidth, 2);

    // The grey area: what is going on, the file at hand, the progress.
    Label_uninstall = MakeLabel(this, "Label_uninstall", QStringLiteral("Uninstall Tessary..."),
                                QRect(24, 78, kWidth - 48, 18));
    Label_path = MakeLabel(this, "Label_path", Text(OwnFolder()), QRect(24, 104, kWidth - 48, 18));
    Label_path->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 132, kWidth - 48, 20);
    ProgressBar1->setTextVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(surroundings_.startDelayMs);
    connect(Timer1, &QTimer::timeout, this, &TForm_Uninstall::Timer1Timer);
}

TForm_Uninstall::~TForm_Uninstall() = default;

std::filesystem::path TForm_Uninstall::OwnFolder() const { return surroundings_.programFile.parent_path(); }

bool TForm_Uninstall::FormCreate() {
    errorFlag_ = false;
    // Started by its own name the uninstaller asks first; under any other
    // name (a copy that a script runs) it does not.
    if (surroundings_.programFile.filename() == "Uninstall") {
        const BoxAnswer answer = surroundings_.prompts->Show(
            this, BoxIcon::Question, QStringLiteral("Tip"),
            QStringLiteral("Are you sure you want to completely remove Tessary and all of it's components?"),
            BoxButtons::YesNo);
        if (answer != BoxAnswer::Yes) return false;
    }
    auto lines = ReadUninstallList(OwnFolder() / "Uninstall.txt");
    if (!lines) {
        errorFlag_ = true;
        surroundings_.prompts->Show(this, BoxIcon::None, QStringLiteral("Tessary Uninstall"),
                                    QStringLiteral("Uninstall error!"), BoxButtons::Ok);
        return false;
    }
    lines_ = std::move(*lines);
    // Read now: the settings files go with the removal.
    productPage_ = ProductPage(surroundings_.setupFiles);
    // Held until the program ends: Tessary cannot start while its files go.
    lock_ = std::make_unique<TessaryLock>(surroundings_.lockFile);
    if (!lock_->Take()) {
        errorFlag_ = true;
        surroundings_.prompts->Show(this, BoxIcon::Error, QStringLiteral("Tip"),
                                    QStringLiteral("Tessary Runing,Can't Uninstall!"), BoxButtons::Ok);
        return false;
    }
    return true;
}

void TForm_Uninstall::FormShow() { Timer1->start(); }

void TForm_Uninstall::Pause(int milliseconds) {
    // The window keeps painting while it waits.
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void TForm_Uninstall::Timer1Timer() {
    Timer1->stop();
    if (errorFlag_ || removing_ || finished_) return;
    removing_ = true;
    const int count = static_cast<int>(lines_.size());
    ProgressBar1->setRange(1, std::max(1, count - 1));
    ProgressBar1->reset();
    raise();
    activateWindow();
    Pause(surroundings_.firstPaintMs);

    RemoveDesktopEntry(OwnFolder(), surroundings_.dataFolders);

    // A line that fails (in use, not empty, gone, outside this folder) is
    // passed over; the next one follows.
    for (int i = 1; i < count; ++i) {
        const ListLine line = ClassifyLine(lines_[static_cast<std::size_t>(i)]);
        switch (line.kind) {
            case LineKind::FolderAndParents:
                Pause(surroundings_.folderPauseMs);
                RemoveFolderAndParents(line.path, OwnFolder());
                ProgressBar1->setValue(i);
                break;
            case LineKind::Folder:
                RemoveListedFolder(line.path, OwnFolder());
                ProgressBar1->setValue(i);
                break;
            case LineKind::File: {
                const QString path = QString::fromStdString(line.path);
                Label_path->setToolTip(path);
                Label_path->setText(Label_path->fontMetrics().elidedText(path, Qt::ElideMiddle, Label_path->width()));
                RemoveListedFile(line.path, OwnFolder());
                ProgressBar1->setValue(i);
                Pause(surroundings_.filePauseMs);
                break;
            }
        }
    }

    surroundings_.prompts->Show(this, BoxIcon::Question, QStringLiteral("Tip"),
                                QStringLiteral("Tessary was successfully removed from your computer."),
                                BoxButtons::Ok);
    if (surroundings_.openAddress && IsWebAddress(productPage_)) {
        surroundings_.openAddress(QUrl(QString::fromStdString(productPage_)));
    }
    removing_ = false;
    finished_ = true;
    close();
}

void TForm_Uninstall::closeEvent(QCloseEvent* event) {
    // Once the removal has begun it runs to its end.
    if (removing_) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace uninstaller
