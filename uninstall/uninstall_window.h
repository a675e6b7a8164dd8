#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QTimer;

namespace uninstaller {

class TessaryLock;

enum class BoxIcon { None, Question, Error };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// The uninstaller's message boxes, so that tests can answer them.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual BoxAnswer Show(QWidget* parent, BoxIcon icon, const QString& title, const QString& text,
                           BoxButtons buttons) = 0;
};

// QMessageBox.
class MessageBoxPrompts : public Prompts {
public:
    BoxAnswer Show(QWidget* parent, BoxIcon icon, const QString& title, const QString& text,
                   BoxButtons buttons) override;
};

// Everything the uninstaller takes from its surroundings.
struct Surroundings {
    // The uninstaller's own program file; its folder is the one removed.
    std::filesystem::path programFile;
    // Where the desktop entry and icon may lie, and the launchers.
    std::vector<std::filesystem::path> dataFolders;
    std::vector<std::filesystem::path> launcherFolders;
    // The package that owns a file, when the system's package manager
    // installed it; nothing for a file of no package.
    std::function<std::optional<std::string>(const std::filesystem::path&)> packageOf;
    // Whether the user may delete in a folder and write to it.
    std::function<bool(const std::filesystem::path&)> mayChange;
    // Tessary's single-instance lock.
    QString lockFile;
    Prompts* prompts = nullptr;  // not owned
    std::function<void(const QUrl&)> openAddress;
    // The settings files that give the vendor's product page, opened when
    // the removal is done: the program folder's Setup.ini, then the user's
    // own over it (see ProductPage).
    std::vector<std::filesystem::path> setupFiles;
    // The pauses that let a person follow the removal, in milliseconds.
    int startDelayMs = 1000;
    int firstPaintMs = 200;
    int folderPauseMs = 1000;
    int filePauseMs = 10;
};

// The surroundings of the real program: its own file, the data and launcher
// folders of its install, the dpkg database, the user's rights, the real
// lock, message boxes and the desktop's default handler for addresses.
Surroundings RealSurroundings();


// The uninstaller's only window.
class UninstallWindow : public QWidget {
    Q_OBJECT
public:
    explicit UninstallWindow(Surroundings surroundings, QWidget* parent = nullptr);
    ~UninstallWindow() override;

    // Window creation: the question (under the file name "Uninstall" only),
    // the list, the check for a running Tessary. False when the program is
    // to end now with nothing removed.
    bool FormCreate();
    // Showing the window starts the timer that does the removal.
    void FormShow();

    // Whether the removal has run to its end.
    bool Finished() const { return finished_; }

    QLabel* Label_title = nullptr;      // "Uninstall Status"
    QLabel* Label_text = nullptr;       // "Please wait while ..."
    QLabel* pictureLabel = nullptr;           // the 32 x 32 picture
    QLabel* Label_uninstall = nullptr;  // "Uninstall Tessary..."
    QLabel* Label_path = nullptr;       // the file being deleted
    QProgressBar* progressBar = nullptr;
    QTimer* startTimer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnStartTimer();
    void Pause(int milliseconds);
    std::filesystem::path OwnFolder() const;

    Surroundings surroundings_;
    std::unique_ptr<TessaryLock> lock_;
    std::vector<std::string> lines_;
    std::string productPage_;
    bool errorFlag_ = false;
    bool removing_ = false;
    bool finished_ = false;
};

}  // namespace uninstaller
