#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prefs/update_logic.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessary {

class HttpFetch;

// The update dialog ("Updating"): downloads the files of a verified update
// description one after the other with a progress bar, checks each against
// the size and SHA-256 the description gives for it, writes Update.dat,
// starts the upgrader and ends the program. Files are downloaded under a
// staging name beside their place, with the description kept beside
// Update.dat; only the upgrader, once the program has ended, puts them in
// place. A failed or cancelled download leaves nothing behind.
class UpdateDialog : public QDialog {
public:
    explicit UpdateDialog(QWidget* parent = nullptr);
    ~UpdateDialog() override;

    // The download list of one check: the description's text, already
    // verified against signature, which the dialog keeps for the upgrader.
    void SetDownloads(std::string description, std::string signature);

    QLabel* statusLabel;         // "Updating ..."
    QProgressBar* downloadGauge;
    QLabel* countLabel;         // "[i/n]"
    QPushButton* cancelButton;   // Cancel

    void OnCancelClicked();
    // Runs by itself 500 ms after the dialog shows.
    void StartDownload();

    // The program's file name: the first line of Update.dat and the user
    // agent of the requests.
    QString ProgramName;
    // Starts the upgrader of the program folder; false when it could not.
    std::function<bool()> StartUpgrader;
    // Ends the program after the upgrader has started.
    std::function<void()> EndProgram;
    std::function<std::string()> Today;

    // The bar's value and length as the download counts them.
    qint64 barValue() const { return barValue_; }
    bool cancelled() const { return cancel_; }
    // Final places of the files downloaded and verified so far.
    const std::vector<std::filesystem::path>& fetched() const { return fetched_; }

    // The delay before the download starts.
    static constexpr int kStartDelayMs = 500;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // One file; false when the dialog has been closed (failure or cancel).
    bool DownloadOne(int index);
    void SetBar(qint64 value, qint64 length);
    void Fail(const QString& message);

    // Removes everything this download staged.
    void Discard();

    std::string text_;
    std::string signature_;
    UpdateDescription description_;
    std::vector<std::filesystem::path> places_;
    std::vector<std::filesystem::path> fetched_;
    std::unique_ptr<HttpFetch> http_;
    bool cancel_ = false;
    bool running_ = false;
    qint64 barValue_ = 0;
    qint64 barLength_ = 0;
    int showing_ = 0;  // counts showings, so a stale start timer does nothing
};

}  // namespace tessary
