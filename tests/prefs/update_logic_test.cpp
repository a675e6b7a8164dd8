#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "core/settings.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "prefs/signature.h"
#include "prefs/update_logic.h"
#include "prefs/upgrade_install.h"
#include "test_dir.h"
#include "test_key.h"

namespace tessary {
namespace {

TEST(UpdateDescription, ReadsVersionAnnouncementLinkAndDownloads) {
    struct Case {
        const char* text;
        double version;
        bool hasDownload;
        const char* announcement;
        const char* link;  // nullptr: none
        std::vector<std::string> addresses;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        {"2.0\n", 2.0, false, "", nullptr, {}, {}},
        {"2.1\nNew version!\n", 2.1, false, "", nullptr, {}, {}},
        {"not a number\nx\n<download>\n", 0, true, "x\n", nullptr, {}, {}},
        {"2.5\nSee the site\n<link>https://x.example/new\n<download>\n", 2.5, true, "See the site\n\n",
         "https://x.example/new", {}, {}},
        {"3\nFresh!\n<download>\nhttps://h/a.bin\n{AppDir}\nhttps://h/b.dat\n{AppDir}\\data\n<end>\nhttps://h/c\n",
         3, true, "Fresh!\n", nullptr, {"https://h/a.bin", "https://h/b.dat"}, {"{AppDir}", "{AppDir}\\data"}},
        // Without "<end>" the list runs to the end of the text; CR LF lines read alike.
        {"3\r\nFresh!\r\n<download>\r\nhttps://h/a.bin\r\n{AppDir}\r\n", 3, true, "Fresh!\r\n", nullptr,
         {"https://h/a.bin"}, {"{AppDir}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const UpdateDescription d = ParseUpdateDescription(c.text);
        EXPECT_DOUBLE_EQ(d.version, c.version);
        EXPECT_EQ(d.hasDownload, c.hasDownload);
        if (!c.hasDownload) continue;
        EXPECT_EQ(d.announcement, c.announcement);
        EXPECT_EQ(d.link.has_value(), c.link != nullptr);
        if (c.link && d.link) {
            EXPECT_EQ(*d.link, c.link);
        }
        EXPECT_EQ(d.addresses, c.addresses);
        EXPECT_EQ(d.targets, c.targets);
    }
}

TEST(UpdateDescription, VersionReadsWithTheLocaleSeparatorAndAPoint) {
    SetLocaleDecimalSeparator(',');
    EXPECT_DOUBLE_EQ(ParseVersion("2,1"), 2.1);
    EXPECT_DOUBLE_EQ(ParseVersion("2.1"), 2.1);
    EXPECT_DOUBLE_EQ(ParseVersion("2.1beta"), 0);
    SetLocaleDecimalSeparator('.');
    EXPECT_DOUBLE_EQ(ParseVersion(" 2.0 \r"), 2.0);
}

TEST(UpdateDescription, OnlyWebAddressesCount) {
    EXPECT_TRUE(IsWebAddress("https://www.example/x"));
    EXPECT_TRUE(IsWebAddress("HTTP://127.0.0.1:8080/a"));
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://h/x", "https://", "http:///x",
                                "mailto:a@b", "/usr/bin/x"}) {
        EXPECT_FALSE(IsWebAddress(address)) << address;
    }
}

class IntervalTest : public ::testing::Test {
protected:
    TempDir folder;
    Settings settings{folder / "Setup.ini"};
};

TEST_F(IntervalTest, EveryDayChecksOnEachDayOfUse) {
    for (const char* day : {"2026-12-01", "2026-12-05", "2026-12-06"}) {
        EXPECT_TRUE(CountDayOfUse(settings, day, 0)) << day;
        EXPECT_EQ(settings.DateCount(), 0);
        EXPECT_EQ(settings.Date(), day);
        // A second start on the same day counts nothing.
        EXPECT_FALSE(CountDayOfUse(settings, day, 0)) << day;
    }
}

TEST_F(IntervalTest, EveryWeekChecksOnTheSeventhDayOfUse) {
    for (int day = 1; day <= 6; ++day) {
        // Days of use, not calendar days: gaps between them do not matter.
        const std::string date = "2027-01-" + std::string(day * 3 < 10 ? "0" : "") + std::to_string(day * 3);
        EXPECT_FALSE(CountDayOfUse(settings, date, 1)) << date;
        EXPECT_FALSE(CountDayOfUse(settings, date, 1)) << date;
        EXPECT_EQ(settings.DateCount(), day);
    }
    EXPECT_TRUE(CountDayOfUse(settings, "2027-01-30", 1));
    EXPECT_EQ(settings.DateCount(), 0);
}

TEST_F(IntervalTest, PositionOutsideTheListIsEveryWeek) {
    EXPECT_EQ(IntervalDays(0), 1);
    EXPECT_EQ(IntervalDays(1), 7);
    EXPECT_EQ(IntervalDays(2), 30);
    EXPECT_EQ(IntervalDays(-1), 7);
    EXPECT_EQ(IntervalDays(9), 7);
    settings.SetDateCount(6);
    EXPECT_TRUE(CountDayOfUse(settings, "2027-02-01", 9));
}

TEST(DownloadTargets, StayInsideTheProgramFolder) {
    const std::filesystem::path folder = "/opt/tessary/";
    struct Case {
        const char* address;
        const char* target;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {"https://h/u/tessary", "{AppDir}", "/opt/tessary/tessary"},
        {"https://h/u/a.dat", "{appdir}\\data", "/opt/tessary/data/a.dat"},
        {"https://h/u/a.dat", "{AppDir}\\data\\pictures\\", "/opt/tessary/data/pictures/a.dat"},
        {"https://h/u/a.dat", "{AppDir}/data", "/opt/tessary/data/a.dat"},
        {"https://h/u/a.dat", "{AppDir}\\..", nullptr},
        {"https://h/u/a.dat", "{AppDir}data\\..\\..\\etc", nullptr},
        {"https://h/u/a.dat", "{AppDir}\\\\etc", nullptr},
        {"https://h/u/a.dat", "{AppDir}//etc", nullptr},
        {"https://h/u/a.dat", "wrongpfxdata", nullptr},
        {"https://h/u/a.dat", "{App", nullptr},
        {"https://h/u/", "{AppDir}", nullptr},
        {"https://h/u/..", "{AppDir}", nullptr},
        {"https://h/u/a\\..\\..\\b", "{AppDir}", nullptr},
        {"file:///etc/passwd", "{AppDir}", nullptr},
        {"ftp://h/a.dat", "{AppDir}", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " -> " + c.target);
        const auto target = DownloadTarget(folder, c.address, c.target, "{AppDir}");
        ASSERT_EQ(target.has_value(), c.expected != nullptr);
        if (target) {
            EXPECT_EQ(target->string(), c.expected);
        }
    }
}

TEST(UpdateDat, WritesCrLfLinesAndReadsThemBack) {
    const std::string text = UpdateDatText("tessary", {"/opt/t/tessary", "/opt/t/data/a b.dat"});
    EXPECT_EQ(text, "tessary\r\n/opt/t/tessary\r\n/opt/t/data/a b.dat\r\n");
    const auto list = ParseUpdateDat(text);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->programName, "tessary");
    ASSERT_EQ(list->files.size(), 2u);
    EXPECT_EQ(list->files[1], "/opt/t/data/a b.dat");
    for (const char* bad : {"", "\r\n", "../tessary\r\n", "tessary\r\nrelative/path\r\n"}) {
        EXPECT_FALSE(ParseUpdateDat(bad)) << bad;
    }
}

TEST(Signature, AcceptsOnlyTheKeysOwnSignatureOfTheWholeFile) {
    TestKey key;
    TempDir folder;
    folder.Write("file", "the content");
    const std::string signature = key.Sign("the content");
    EXPECT_TRUE(VerifyFileSignature(folder / "file", signature, key.PublicBase64()));
    EXPECT_FALSE(VerifyFileSignature(folder / "file", key.Sign("the contenT"), key.PublicBase64()));
    EXPECT_FALSE(VerifyFileSignature(folder / "file", signature.substr(1), key.PublicBase64()));
    EXPECT_FALSE(VerifyFileSignature(folder / "file", signature, ""));
    EXPECT_FALSE(VerifyFileSignature(folder / "file", signature, "bm90IGEga2V5"));
    EXPECT_FALSE(VerifyFileSignature(folder / "missing", signature, key.PublicBase64()));
    // A key of another pair.
    EXPECT_FALSE(VerifyFileSignature(folder / "file", signature, "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
}

// A program folder with an installed program and data file.
struct InstallFolder {
    InstallFolder() {
        std::filesystem::create_directories(folder / "data");
        folder.Write("tessary", "old program");
        std::filesystem::permissions(folder / "tessary", std::filesystem::perms(0755));
        folder.Write("data/a.dat", "old data");
    }
    // Stages a downloaded file beside its place, signed (or not).
    void Stage(const std::string& name, const std::string& content, bool signedWell = true) {
        folder.Write(name + ".update", content);
        folder.Write(name + ".update.sig", key.Sign(signedWell ? content : content + "x"));
    }
    void List(const std::vector<std::string>& names) {
        std::vector<std::filesystem::path> files;
        for (const auto& name : names) files.push_back(folder / name);
        folder.Write("Update.dat", UpdateDatText("tessary", files));
    }
    TempDir folder;
    TestKey key;
};

class InstallTest : public ::testing::Test, public InstallFolder {};

TEST_F(InstallTest, MovesEveryVerifiedFileIntoPlaceKeepingTheRunBit) {
    Stage("tessary", "new program");
    Stage("data/a.dat", "new data");
    List({"tessary", "data/a.dat"});
    const InstallResult result = InstallUpdate(folder.path(), key.PublicBase64());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.program, folder / "tessary");
    EXPECT_EQ(folder.Read("tessary"), "new program");
    EXPECT_EQ(folder.Read("data/a.dat"), "new data");
    struct stat info{};
    ASSERT_EQ(stat((folder / "tessary").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    for (const char* gone : {"Update.dat", "tessary.update", "tessary.update.sig", "data/a.dat.update.sig"}) {
        EXPECT_FALSE(std::filesystem::exists(folder / gone)) << gone;
    }
}

TEST(Install, AnyFailingFileLeavesEverythingInstalledUntouched) {
    struct Case {
        const char* what;
        std::function<void(InstallFolder&)> prepare;
    };
    const Case cases[] = {
        {"bad signature", [](InstallFolder& t) {
             t.Stage("tessary", "new program");
             t.Stage("data/a.dat", "new data", false);
             t.List({"tessary", "data/a.dat"});
         }},
        {"file gone", [](InstallFolder& t) {
             t.Stage("tessary", "new program");
             t.List({"tessary", "data/a.dat"});
         }},
        {"missing signature", [](InstallFolder& t) {
             t.Stage("tessary", "new program");
             t.Stage("data/a.dat", "new data");
             std::filesystem::remove(t.folder / "data/a.dat.update.sig");
             t.List({"tessary", "data/a.dat"});
         }},
        {"outside the folder", [](InstallFolder& t) {
             t.Stage("tessary", "new program");
             t.folder.Write("Update.dat", "tessary\r\n" + (t.folder / "tessary").string() + "\r\n/tmp/elsewhere\r\n");
         }},
        {"malformed list", [](InstallFolder& t) {
             t.Stage("tessary", "new program");
             t.folder.Write("Update.dat", "tessary\r\nrelative\r\n");
         }},
        {"no list", [](InstallFolder& t) { t.Stage("tessary", "new program"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallFolder t;
        c.prepare(t);
        const InstallResult result = InstallUpdate(t.folder.path(), t.key.PublicBase64());
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.empty());
        EXPECT_EQ(t.folder.Read("tessary"), "old program");
        EXPECT_EQ(t.folder.Read("data/a.dat"), "old data");
        EXPECT_FALSE(std::filesystem::exists(t.folder / "Update.dat"));
    }
}

TEST(VendorSettings, DefaultsNameNoRealDomainAndNoKey) {
    TempDir folder;
    const Settings settings(folder / "Setup.ini");
    EXPECT_TRUE(settings.VendorHost().ends_with(".example")) << settings.VendorHost();
    EXPECT_TRUE(settings.SupportAddress().ends_with(".example")) << settings.SupportAddress();
    EXPECT_EQ(settings.UpdatePath(), "/update/tessary/up.txt");
    EXPECT_EQ(settings.UpdatePrefix().size(), 8u);
    EXPECT_EQ(settings.UpdateKey(), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "Setup.ini"));
}

}  // namespace
}  // namespace tessary
