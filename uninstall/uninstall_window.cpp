/*
 * Shows the uninstaller's one window and runs the removal from it, through the Surroundings it is
 * given. RealSurroundings fills these with the dpkg query, the rights check, the lock, the message
 * boxes and the address opener, and tests can pass others. FormCreate must succeed first: it
 * refuses package-owned or unwritable copies, asks the user when started by its own name, reads
 * the list and the product page, and takes the lock into lock_. FormShow starts a timer whose
 * handler removes the desktop entry, launchers, shared files and each listed line, pausing in
 * nested event loops so the window repaints. It then reports, and closes.
 */
#include "uninstall_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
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

// Child geometry is derived from this fixed size. Labels start 24 px in and are kWidth - 48 = 432
// px wide, leaving 24 px on the right, and the 32 px picture at x = 432 ends 16 px from the edge.
constexpr int kWidth = 480;
constexpr int kHeight = 190;

QString Text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// What the removal left, for the user: the first few files and why.
QString LeftText(const std::filesystem::path& folder, const std::vector<std::string>& left) {
    // Example: with 7 files left, the text says "7 files", lists the first five paths on lines of
    // their own and ends with "...". With one file it says "1 file".
    constexpr std::size_t kShown = 5;
    const QString count = left.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(left.size());
    QString text = QStringLiteral("Tessary could not be removed completely: %1 in %2 could not be deleted.")
                       .arg(count, Text(folder));
    text += QStringLiteral("\n");
    for (std::size_t i = 0; i < left.size() && i < kShown; ++i) text += QStringLiteral("\n") + QString::fromStdString(left[i]);
    if (left.size() > kShown) text += QStringLiteral("\n...");
    text += QStringLiteral("\n\nThey may be in use, or deleting them needs the administrator's rights: ask the "
                           "administrator to run %1.")
                .arg(Text(folder / "Uninstall"));
    return text;
}

// The label is a child of parent, which deletes it with itself. The object name lets it be found
// by name.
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
    // With only an OK button, the answer is Ok however the box was closed. On a Yes/No box, any
    // result other than Yes counts as No.
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

std::optional<std::string> DpkgPackageOf(const std::filesystem::path& file) {
    // "dpkg-query -S" names the package that owns the path and fails for a
    // path of no package (or where there is no dpkg).
    QProcess query;
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), Text(file)});
    // Waits up to 10 s. A query that cannot start, times out, crashes or exits non-zero means no
    // package, and the uninstaller goes on.
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return std::nullopt;
    }
    // Each output line reads "package: path". Only the first line is used, and the text before ":
    // " is the name, so "foo: /opt/x/Uninstall" gives "foo". An empty name gives "?", so the file
    // still counts as owned.
    const QString line = QString::fromLocal8Bit(query.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    const QString package = line.section(QStringLiteral(": "), 0, 0).trimmed();
    return package.isEmpty() ? std::string("?") : package.toStdString();
}

bool UserMayChange(const std::filesystem::path& folder) {
    // AT_EACCESS checks with the effective user and group. Write and search rights on a folder are
    // what deleting its entries takes.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Surroundings RealSurroundings() {
    // Static so that the pointer stored below stays valid after this call; Surroundings does not
    // own it.
    static MessageBoxPrompts prompts;
    Surroundings surroundings;
    surroundings.programFile = QCoreApplication::applicationFilePath().toStdString();
    surroundings.dataFolders = DesktopDataFolders(surroundings.programFile.parent_path());
    surroundings.launcherFolders = LauncherFolders(surroundings.programFile.parent_path());
    surroundings.packageOf = DpkgPackageOf;
    surroundings.mayChange = UserMayChange;
    surroundings.lockFile = TessaryLockFile();
    surroundings.prompts = &prompts;
    surroundings.openAddress = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    // The program's own rule: the user's file is a file of its own only
    // when the program folder cannot be written.
    const std::filesystem::path folder = surroundings.programFile.parent_path();
    surroundings.setupFiles = {folder / "Setup.ini"};
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // When the folder can be written, or no config location is known, only the folder's own
    // Setup.ini is read.
    if (access(folder.c_str(), W_OK | X_OK) != 0 && !config.isEmpty()) {
        surroundings.setupFiles.push_back(std::filesystem::path(config.toStdString()) / "tessary/Setup.ini");
    }
    return surroundings;
}

UninstallWindow::UninstallWindow(Surroundings surroundings, QWidget* parent)
    : QWidget(parent), surroundings_(std::move(surroundings)) {
    // Registered before the icon and picture below are loaded from the ":/uninstall" resource.
    LoadWindowPictures();
    setObjectName(QStringLiteral("UninstallWindow"));
    setWindowTitle(QStringLiteral("Tessary Uninstall"));
    setWindowIcon(QIcon(QStringLiteral(":/uninstall/uninstall.png")));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);

    // The white panel at the top: heading, text and picture.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("contentPanel"));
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
    pictureLabel = MakeLabel(panel, "pictureLabel", QString(), QRect(kWidth - 48, 13, 32, 32));
    pictureLabel->setPixmap(QPixmap(QStringLiteral(":/uninstall/uninstall.png")));
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(0, 58, kWidth, 2);

    // The grey area: what is going on, the file at hand, the progress.
    Label_uninstall = MakeLabel(this, "Label_uninstall", QStringLiteral("Uninstall Tessary..."),
                                QRect(24, 78, kWidth - 48, 18));
    Label_path = MakeLabel(this, "Label_path", Text(OwnFolder()), QRect(24, 104, kWidth - 48, 18));
    // Shown as plain text, so a character such as "<" in a file name is never taken as markup.
    Label_path->setTextFormat(Qt::PlainText);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(24, 132, kWidth - 48, 20);
    progressBar->setTextVisible(false);

    startTimer = new QTimer(this);
    startTimer->setObjectName(QStringLiteral("startTimer"));
    // Only prepared here. FormShow starts it, and the removal begins startDelayMs (1000 ms by
    // default) later.
    startTimer->setInterval(surroundings_.startDelayMs);
    connect(startTimer, &QTimer::timeout, this, &UninstallWindow::OnStartTimer);
}

UninstallWindow::~UninstallWindow() = default;

std::filesystem::path UninstallWindow::OwnFolder() const { return surroundings_.programFile.parent_path(); }

bool UninstallWindow::FormCreate() {
    // Set by each refusal that shows an error box. OnStartTimer returns at once while it is set.
    errorFlag_ = false;
    // A copy that the package manager installed is the package manager's to
    // remove; one in a folder the user may not change is the administrator's.
    if (surroundings_.packageOf) {
        // Each failing check returns before the later ones, so a package-owned or unwritable copy
        // is neither asked about, read nor locked.
        if (const auto package = surroundings_.packageOf(surroundings_.programFile)) {
            errorFlag_ = true;
            const QString name = QString::fromStdString(*package);
            surroundings_.prompts->Show(
                this, BoxIcon::Error, QStringLiteral("Tessary Uninstall"),
                QStringLiteral("Tessary was installed by the package manager (package \"%1\"), and its files belong "
                               "to it. Nothing was removed.\n\nRemove Tessary with the package manager, for "
                               "example as the administrator:\n\napt-get remove %1")
                    .arg(name),
                BoxButtons::Ok);
            return false;
        }
    }
    if (surroundings_.mayChange && !surroundings_.mayChange(OwnFolder())) {
        errorFlag_ = true;
        surroundings_.prompts->Show(this, BoxIcon::Error, QStringLiteral("Tessary Uninstall"),
                                    QStringLiteral("Tessary is installed in %1, which only the administrator may "
                                                   "change. Nothing was removed.\n\nAsk the administrator to run "
                                                   "%2.")
                                        .arg(Text(OwnFolder()), Text(OwnFolder() / "Uninstall")),
                                    BoxButtons::Ok);
        return false;
    }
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
    // lines_ keeps the header as element 0, and OnStartTimer starts at element 1.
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

void UninstallWindow::FormShow() { startTimer->start(); }

// Runs a nested event loop, so timers, paints and also a close request are handled during the
// wait. That is why closeEvent checks removing_.
void UninstallWindow::Pause(int milliseconds) {
    // The window keeps painting while it waits.
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void UninstallWindow::OnStartTimer() {
    // Stopped at once, so the handler runs a single time. The flags guard against a later call and
    // against a failed FormCreate.
    startTimer->stop();
    if (errorFlag_ || removing_ || finished_) return;
    removing_ = true;
    const int count = static_cast<int>(lines_.size());
    // Element 0 is the header, so the bar runs from 1 to count - 1. 101 lines give 1..100, and
    // setValue reaches 100 on the last line. A list of only the header gives 1..1, and the loop
    // does nothing.
    progressBar->setRange(1, std::max(1, count - 1));
    progressBar->reset();
    raise();
    activateWindow();
    Pause(surroundings_.firstPaintMs);

    // The entry first: it is known by the program it leads to.
    RemoveDesktopEntry(OwnFolder(), surroundings_.dataFolders);
    RemoveLaunchers(OwnFolder(), surroundings_.launcherFolders);
    RemoveSharedFiles(OwnFolder());

    // A line that fails (in use, not empty, gone, outside this folder) is
    // passed over; the next one follows. Files of this folder that stay are
    // reported at the end.
    const std::vector<std::string> newFolders = NewFolders(lines_);
    std::vector<std::string> left;
    for (int i = 1; i < count; ++i) {
        const ListLine line = ClassifyLine(lines_[static_cast<std::size_t>(i)]);
        switch (line.kind) {
            case LineKind::FolderAndParents:
                // Each <SDIR> line waits folderPauseMs, 1000 ms by default, before its removal.
                Pause(surroundings_.folderPauseMs);
                RemoveFolderAndParents(line.path, OwnFolder(), newFolders);
                progressBar->setValue(i);
                break;
            case LineKind::NewFolder:
                // The results of folder lines are ignored, so a folder that stays is not reported.
                RemoveNewFolder(line.path, OwnFolder());
                progressBar->setValue(i);
                break;
            case LineKind::Folder:
                RemoveListedFolder(line.path, OwnFolder());
                progressBar->setValue(i);
                break;
            case LineKind::File: {
                const QString path = QString::fromStdString(line.path);
                Label_path->setToolTip(path);
                // Elided in the middle to the label's width; the tooltip holds the full path.
                Label_path->setText(Label_path->fontMetrics().elidedText(path, Qt::ElideMiddle, Label_path->width()));
                // Reported only when the removal failed for a path inside the own folder and
                // something is still there. symlink_status also counts a dangling link, while a
                // path already gone or outside the folder is not reported.
                if (!RemoveListedFile(line.path, OwnFolder()) && LiesInside(line.path, OwnFolder(), FolderItself::Excluded)) {
                    std::error_code error;
                    if (std::filesystem::exists(std::filesystem::symlink_status(line.path, error))) {
                        left.push_back(line.path);
                    }
                }
                progressBar->setValue(i);
                // A pause of filePauseMs, 10 ms by default, after each file lets the label and the
                // bar repaint.
                Pause(surroundings_.filePauseMs);
                break;
            }
        }
    }

    if (left.empty()) {
        surroundings_.prompts->Show(this, BoxIcon::Question, QStringLiteral("Tip"),
                                    QStringLiteral("Tessary was successfully removed from your computer."),
                                    BoxButtons::Ok);
        // The page was read in FormCreate, before its settings files were removed. It opens only
        // after the box is dismissed, and only for a web address.
        if (surroundings_.openAddress && IsWebAddress(productPage_)) {
            surroundings_.openAddress(QUrl(QString::fromStdString(productPage_)));
        }
    } else {
        surroundings_.prompts->Show(this, BoxIcon::Error, QStringLiteral("Tip"), LeftText(OwnFolder(), left),
                                    BoxButtons::Ok);
    }
    // removing_ is cleared before close(), so closeEvent accepts it. finished_ keeps any later
    // timeout from running the removal again.
    removing_ = false;
    finished_ = true;
    close();
}

void UninstallWindow::closeEvent(QCloseEvent* event) {
    // Once the removal has begun it runs to its end.
    if (removing_) {
        // A close request that arrives during a Pause is ignored here.
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace uninstaller
