#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/task_list.h"
#include "app/ui/main_window.h"
#include "app/ui/session.h"
#include "platform/program_folder.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/message_box.h"
#include "profiles/ui/save_profile_dialog.h"
#include "profiles/ui/profile_settings_dialog.h"
#include "qt_app.h"
#include "test_dir.h"

namespace tessary::testing {

// A catalogue of five profiles: three video (category 1, one of them with
// lists that do not hold its defaults) and two audio (category 2).
std::string TestCatalogueText();
inline constexpr int kMp4 = 0;       // "MP4 Video", 640*480, 1200 kbps, 128 kbps
inline constexpr int kAvi = 1;       // "AVI Video", 320*240
inline constexpr int kOdd = 2;       // "Odd Video"
inline constexpr int kMp3 = 3;       // "MP3 Audio", Width 0
inline constexpr int kWav = 4;       // "WAV & Audio", Width 0

// Small media files made once per test program with the ffmpeg program.
struct MediaFixtures {
    std::filesystem::path video;       // 64x48, 1 s, with sound (.mp4)
    std::filesystem::path video2;      // 80x60, 2 s, no sound (.avi)
    std::filesystem::path audio;       // 1 s sine (.mp3)
};
const MediaFixtures& Media();

// Records the message boxes and answers them with `answer`.
class RecordingMessageBoxes : public MessageBoxService {
public:
    struct Shown {
        MessageKind kind;
        QString text;
        MessageButtons buttons;
    };
    MessageAnswer answer = MessageAnswer::Ok;
    std::vector<Shown> shown;
    MessageAnswer Show(QWidget*, MessageKind kind, const QString& text, MessageButtons buttons) override {
        shown.push_back({kind, text, buttons});
        return answer;
    }
};

// Answers the file and folder choosers with prepared results.
class PreparedFileDialogs : public FileDialogService {
public:
    QStringList files;
    QString folder;
    OpenFilesRequest lastRequest;
    QString lastFolderTitle;
    QString lastFolderStart;
    QStringList OpenFiles(QWidget*, const OpenFilesRequest& request) override {
        lastRequest = request;
        return files;
    }
    QString ChooseFolder(QWidget*, const QString& title, const QString& start) override {
        lastFolderTitle = title;
        lastFolderStart = start;
        return folder;
    }
};

// The main window and its settings dialogs over a temporary program folder
// holding the test catalogue.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds files through "Add Files".
    void AddFiles(const std::vector<std::filesystem::path>& files);
    // Repaints the list at once (the enabled-state rules run after a paint).
    void Repaint();
    std::vector<TaskNode*> Roots() const;
    // Selects an item of a box by its text; fails the test when missing.
    static void Choose(QComboBox* box, const QString& text);

    TempDir programFolder;
    RecordingMessageBoxes messages;
    PreparedFileDialogs dialogs;
    // Made before the window and ended after it, as the program does.
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> form;
    ProfileSettingsDialog* settings = nullptr;
    SaveProfileDialog* saveProfile = nullptr;
};

}  // namespace tessary::testing
