/*
 * Tests snapshot taking. TakeSnapshot runs against fake writers that record calls or fail,
 * alongside the name and format helpers and SnapshotSettings stored in a Setup.ini file. A fixture
 * swaps the program folder and HOME to check when the default snapshot folder is made. The player
 * panel's slider and played-bar arithmetic is tested at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/program_folder.h"
#include "preview/seek_arithmetic.h"
#include "preview/snapshot.h"
#include "test_dir.h"

namespace tessary {
namespace {

// Records what it is asked to save; fails when told to.
class RecordingWriter : public ImageWriter {
public:
    // One record per Save call, so a test can check the path, format and parameters TakeSnapshot
    // chose.
    struct Call {
        std::string path;
        ImageFormat format;
        ImageSaveParameters parameters;
    };
    std::vector<Call> calls;
    bool fail = false;
    bool Save(const BgrBitmap&, const std::string& path, ImageFormat format, const ImageSaveParameters& parameters,
              std::string* error) override {
        // The call is recorded before the fail check, so failed attempts appear in calls too.
        calls.push_back({path, format, parameters});
        if (fail && error) *error = "cannot";
        return !fail;
    }
};

TEST(Snapshot, NamedAfterThePlayingFileAndTheCounterWhichRisesOnSuccessOnly) {
    TempDir folder;
    SnapshotSettings settings(folder / "Setup.ini");
    settings.SetFolder("/shots");
    int changes = 0;
    settings.OnChange = [&] { ++changes; };
    RecordingWriter writer;
    const BgrBitmap picture(4, 2);

    // With default settings the first snapshot is a JPEG numbered 1 and named after the video's
    // base name. The counter becomes 1 and OnChange fires once.
    SnapshotResult result = TakeSnapshot(picture, "/videos/clip one.flv", settings, writer);
    EXPECT_EQ(result.outcome, SnapshotResult::Outcome::Saved);
    EXPECT_EQ(result.path, "/shots/clip one_1.JPG");
    EXPECT_EQ(settings.Count(), 1);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(writer.calls.size(), 1u);
    EXPECT_EQ(writer.calls[0].format, ImageFormat::Jpeg);
    EXPECT_EQ(writer.calls[0].parameters.jpegQuality, 100);
    EXPECT_TRUE(writer.calls[0].parameters.tiffLzw);
    EXPECT_TRUE(writer.calls[0].parameters.pngPaeth);
    EXPECT_EQ(writer.calls[0].parameters.pngCompressionLevel, 9);
    EXPECT_EQ(TakeSnapshot(picture, "/videos/clip one.flv", settings, writer).path, "/shots/clip one_2.JPG");
    // The counter is written to Setup.ini after each successful save.
    EXPECT_EQ(folder.Read("Setup.ini").find("Snapshot_count=2") != std::string::npos, true);

    writer.fail = true;
    result = TakeSnapshot(picture, "/videos/clip one.flv", settings, writer);
    EXPECT_EQ(result.outcome, SnapshotResult::Outcome::Failed);
    // A failed save leaves the counter at 2, so the next success is still numbered 3.
    EXPECT_EQ(settings.Count(), 2);

    // No picture: nothing is asked of the writer.
    writer.calls.clear();
    EXPECT_EQ(TakeSnapshot(BgrBitmap(), "/videos/a.flv", settings, writer).outcome,
              SnapshotResult::Outcome::NoPicture);
    EXPECT_TRUE(writer.calls.empty());
}

TEST(Snapshot, FormatsExtensionsAndFolders) {
    // Positions 0 to 5 in stored order; SnapshotExtension, SnapshotImageFormat and
    // SnapshotFileName must agree on it.
    const char* extensions[] = {".JPG", ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG"};
    const ImageFormat formats[] = {ImageFormat::Jpeg, ImageFormat::Bmp, ImageFormat::Tga,
                                   ImageFormat::Tiff, ImageFormat::Gif, ImageFormat::Png};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(SnapshotExtension(i), extensions[i]);
        EXPECT_EQ(SnapshotImageFormat(i), formats[i]);
        // Only the last extension is dropped, so "a.b.mp4" gives "a.b_7" plus the extension.
        EXPECT_EQ(SnapshotFileName("/s", "/v/a.b.mp4", 7, i), std::string("/s/a.b_7") + extensions[i]);
    }
    // A folder ending with a separator gets no second one; an empty folder is
    // the default snapshot folder.
    EXPECT_EQ(SnapshotFileName("/s/", "x.flv", 1, 0), "/s/x_1.JPG");
    EXPECT_EQ(SnapshotFileName("", "x.flv", 1, 5), ProgramFolder() + "Snapshot/x_1.PNG");
    // A name near the longest a file system takes gives way to the number and
    // extension, never inside a letter.
    EXPECT_EQ(SnapshotFileName("/s", "/v/" + std::string(251, 'n') + ".mp4", 12, 0),
              "/s/" + std::string(248, 'n') + "_12.JPG");
    // 251 n's plus "_12.JPG" would be 258 bytes, so the name is cut to 248 for a total of 255.
    // Each é is two UTF-8 bytes: with "_12.TIFF" only 247 bytes fit, which would split a letter,
    // so the name keeps 246 bytes, 123 whole letters.
    std::string accented;
    for (int i = 0; i < 130; ++i) accented += "\xc3\xa9";
    EXPECT_EQ(SnapshotFileName("/s", "/v/" + accented + ".mp4", 12, 3), "/s/" + accented.substr(0, 246) + "_12.TIFF");

    TempDir folder;
    // A stored format of 9, outside 0 to 5, reads as position 0, JPEG.
    folder.Write("Setup.ini", "[Setup]\nSnapshot_format=9\n");
    SnapshotSettings settings(folder / "Setup.ini");
    EXPECT_EQ(settings.FormatPosition(), 0);
    settings.SetFormatPosition(3);
    EXPECT_EQ(settings.FormatPosition(), 3);
    // With nothing stored, Folder() is the program folder's Snapshot, with no trailing separator.
    EXPECT_EQ(settings.Folder(), ProgramFolder() + "Snapshot");
}

// Writes an empty file, as a real writer does, and fails where the folder is
// missing.
class FileWriter : public ImageWriter {
public:
    bool Save(const BgrBitmap&, const std::string& path, ImageFormat, const ImageSaveParameters&,
              std::string* error) override {
        // Opening creates an empty file. It fails when the folder is missing and never makes the
        // folder.
        std::ofstream out(path);
        if (!out && error) *error = "no folder";
        return static_cast<bool>(out);
    }
};

// A program folder and a home of their own for one test.
class SnapshotFolders : public ::testing::Test {
protected:
    // The program folder, HOME and XDG_CONFIG_HOME are saved for TearDown. With XDG_CONFIG_HOME
    // unset, the installed case is expected to use the temporary HOME.
    void SetUp() override {
        oldProgram_ = ProgramFolder();
        if (const char* home = std::getenv("HOME")) oldHome_ = home;
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = config;
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(program.path());
    }
    void TearDown() override {
        // Drops the writable override a test may have set before the program folder is restored.
        SetProgramFolderWritableForTesting(std::nullopt);
        SetProgramFolder(oldProgram_);
        if (oldHome_) setenv("HOME", oldHome_->c_str(), 1);
        if (oldConfig_) setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    }
    SnapshotResult Take(SnapshotSettings& settings) {
        FileWriter writer;
        return TakeSnapshot(BgrBitmap(4, 2), "/videos/clip one.flv", settings, writer);
    }

    TempDir program;
    TempDir home;

private:
    std::string oldProgram_;
    std::optional<std::string> oldHome_;
    std::optional<std::string> oldConfig_;
};

TEST_F(SnapshotFolders, TheDefaultFolderIsMadeWhenTheFirstSnapshotNeedsIt) {
    // A fresh program folder, and an installed copy whose folder the user
    // cannot write: neither has its snapshot folder yet.
    for (const bool installed : {false, true}) {
        // An installed copy is modelled as an unwritable program folder. Its default is then
        // Pictures/Tessary under HOME; otherwise it is Snapshot inside the program folder.
        SetProgramFolderWritableForTesting(!installed);
        const std::filesystem::path folder =
            installed ? home / "Pictures/Tessary" : program / "Snapshot";
        ASSERT_FALSE(std::filesystem::exists(folder));
        // A fresh settings file each round restarts the counter at 1.
        TempDir config;
        SnapshotSettings settings(config / "Setup.ini");
        SnapshotResult result = Take(settings);
        EXPECT_EQ(result.outcome, SnapshotResult::Outcome::Saved) << installed;
        EXPECT_TRUE(std::filesystem::exists(folder / "clip one_1.JPG")) << installed;
        EXPECT_EQ(settings.Count(), 1);
        // The same folder named in the settings (as "Default" writes it, with
        // or without the separator) is the default one too.
        std::filesystem::remove_all(folder);
        // Naming the default folder explicitly, with a trailing separator, still counts as the
        // default, so it is made again; the counter, now 2, names the file.
        settings.SetFolder(folder.string() + "/");
        EXPECT_EQ(Take(settings).outcome, SnapshotResult::Outcome::Saved) << installed;
        EXPECT_TRUE(std::filesystem::exists(folder / "clip one_2.JPG")) << installed;
    }
}

TEST_F(SnapshotFolders, AFolderTheUserChoseIsNeverMade) {
    SetProgramFolderWritableForTesting(true);
    TempDir config;
    SnapshotSettings settings(config / "Setup.ini");
    const std::filesystem::path gone = home / "Shots";
    settings.SetFolder(gone.string());
    // Only a default folder is made on demand: an empty setting counts as default, a chosen path
    // does not.
    EXPECT_FALSE(IsDefaultSnapshotFolder(gone.string()));
    EXPECT_TRUE(IsDefaultSnapshotFolder(""));
    EXPECT_EQ(Take(settings).outcome, SnapshotResult::Outcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(gone));
    // Nothing was saved, so nothing was counted.
    EXPECT_EQ(settings.Count(), 0);
}

TEST(PlayerPanel, SliderArithmetic) {
    // These numbers imply a slider maximum of 270: 135 of 270 is half of 10000000.
    EXPECT_EQ(SeekTargetForSlider(10000000, 135, kPanelSliderMaximum), 5000000);
    EXPECT_EQ(SeekTargetForSlider(10000000, 270, kPanelSliderMaximum), 10000000);
    EXPECT_EQ(SliderValueForPosition(5000000, 10000000, kPanelSliderMaximum), 135);
    // 9999999 / 10000000 × 270 is 269.99997, which truncates to 269 rather than rounding up.
    EXPECT_EQ(SliderValueForPosition(9999999, 10000000, kPanelSliderMaximum), 269);
    // A zero duration gives 0 instead of dividing by zero.
    EXPECT_EQ(SliderValueForPosition(5000000, 0, kPanelSliderMaximum), 0);
    // Round(v - v x 0.11), halves to even.
    EXPECT_EQ(PlayedBarWidth(0, kPanelPlayedBarFactor), 0);
    // 100 − 100 × 0.11 = 89 exactly.
    EXPECT_EQ(PlayedBarWidth(100, kPanelPlayedBarFactor), 89);
    EXPECT_EQ(PlayedBarWidth(270, kPanelPlayedBarFactor), 240); // 240.3
    EXPECT_EQ(PlayedBarWidth(406, 0.075), 376);                 // 375.55
}

}  // namespace
}  // namespace tessary
