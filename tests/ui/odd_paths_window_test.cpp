// Odd file and folder names through the main window: "Add Files", "Add
// Folder" and the output folder field.

#include <QLineEdit>

#include <algorithm>
#include <filesystem>

#include "core/settings.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

// Spaces, quotes, a leading dash, a line break, letters beyond Latin, bytes
// that are no UTF-8 (a name from an older system), and the longest name the
// file system takes.
const std::vector<std::string> kOddNames = {
    "with  spaces .mp4",
    "quote's \"double\".mp4",
    "-leading dash.mp4",
    "line\nbreak.mp4",
    "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xe6\x97\xa5\xe6\x9c\xac.mp4",
    "caf\xe9 latin-1.mp4",
    std::string(251, 'n') + ".mp4",
};

TEST_F(WindowTest, OddNamesThroughAddFolderAndAddFiles) {
    TempDir folder;
    for (const std::string& name : kOddNames) fs::copy_file(Media().video, folder / name);

    dialogs.folder = QString::fromStdString(folder.path().string());
    form->N34531Click();
    std::vector<std::string> captions;
    for (TaskNode* row : Roots()) {
        captions.push_back(row->record.Caption);
        // The row names the file that is there, and knows its picture.
        EXPECT_TRUE(fs::exists(row->record.SourcePath)) << row->record.SourcePath;
        EXPECT_EQ(row->record.SourceWidth, 64) << row->record.Caption;
        EXPECT_EQ(row->record.StatusText, "Ready") << row->record.Caption;
    }
    std::vector<std::string> expected = kOddNames;
    std::sort(expected.begin(), expected.end());
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, expected);

    // The chooser of "Add Files" hands over text: every name it can name comes in.
    const std::size_t before = Roots().size();
    std::vector<fs::path> chosen;
    for (const std::string& name : kOddNames) {
        if (name.find('\xe9') == std::string::npos) chosen.push_back(folder / name);
    }
    AddFiles(chosen);
    EXPECT_EQ(Roots().size(), before + chosen.size());
}

TEST_F(WindowTest, OddOutputFolderIsStoredAsChosen) {
    const std::string odd = (programFolder / "-out 'x' \"y\" = [Setup] \xc3\xa9t\xc3\xa9 ").string();
    dialogs.folder = QString::fromStdString(odd);
    form->YCLButton5Click();
    EXPECT_EQ(form->video_name1->text().toStdString(), odd);
    EXPECT_EQ(Settings().OutputDir(), odd);
}

}  // namespace
}  // namespace tessary::testing
