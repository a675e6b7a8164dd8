/*
 * Unit tests for the update path: reading a description (version, announcement, optional link,
 * address and target pairs, then the signed file facts), counting days of use between checks,
 * mapping targets into the program folder, the Update.dat list, Ed25519 signatures, SHA-256 file
 * facts, and installing or discarding staged files. InstallFolder builds a program folder with old
 * files, then writes a description signed with TestKey, Update.dat and ".update" copies, and runs
 * InstallUpdate on it. The install tests expect one of two outcomes: every file moved in, or every
 * old file left as it was, and in both cases nothing of the update left behind. The last tests
 * cover the vendor defaults, and a read-only distributor Setup.ini read under the user's own file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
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

// Parses each text and checks the version and the download flag. The other fields are compared
// only when a <download> heading is present.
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
        // Both are tested so that d.link is never dereferenced when the presence check above
        // failed.
        if (c.link && d.link) {
            EXPECT_EQ(*d.link, c.link);
        }
        EXPECT_EQ(d.addresses, c.addresses);
        EXPECT_EQ(d.targets, c.targets);
    }
}

// ParseVersion takes the locale's comma as well as a point. Trailing text such as "beta" gives 0,
// and surrounding spaces and CR are trimmed. The separator is set back to '.' before the last
// check.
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
    // Each test gets its own Setup.ini path in a fresh temporary folder.
    Settings settings{folder / "Setup.ini"};
};

// Position 0 checks every day: the first start on a new day returns true, keeps the count at 0 and
// stores that day. A second start on the same day returns false.
TEST_F(IntervalTest, EveryDayChecksOnEachDayOfUse) {
    for (const char* day : {"2026-12-01", "2026-12-05", "2026-12-06"}) {
        EXPECT_TRUE(CountDayOfUse(settings, day, 0)) << day;
        EXPECT_EQ(settings.DateCount(), 0);
        EXPECT_EQ(settings.Date(), day);
        // A second start on the same day counts nothing.
        EXPECT_FALSE(CountDayOfUse(settings, day, 0)) << day;
    }
}

// Position 1 checks weekly. Days 3, 6, 9, 12, 15 and 18 raise the count to 1 through 6, and a
// repeat start on the same day adds nothing. The seventh day of use, the 30th, returns true and
// resets the count to 0.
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

// IntervalDays maps positions 0, 1 and 2 to 1, 7 and 30 days; negative or larger positions fall
// back to 7. With a stored count of 6, position 9 therefore checks on the next new day.
TEST_F(IntervalTest, PositionOutsideTheListIsEveryWeek) {
    EXPECT_EQ(IntervalDays(0), 1);
    EXPECT_EQ(IntervalDays(1), 7);
    EXPECT_EQ(IntervalDays(2), 30);
    EXPECT_EQ(IntervalDays(-1), 7);
    EXPECT_EQ(IntervalDays(9), 7);
    settings.SetDateCount(6);
    EXPECT_TRUE(CountDayOfUse(settings, "2027-02-01", 9));
}

// DownloadTarget joins the folder, the target with its prefix removed, and the last segment of the
// address. The prefix matches in any letter case, and either separator and a trailing separator
// are accepted. Refused are: climbing with "..", doubled separators, a missing or partial prefix,
// an address with no file name or with ".." segments, and schemes other than http and https.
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
        // ASSERT stops at a presence mismatch, so the path comparison runs only when a value was
        // expected and found.
        ASSERT_EQ(target.has_value(), c.expected != nullptr);
        if (target) {
            EXPECT_EQ(target->string(), c.expected);
        }
    }
}

// UpdateDatText writes the program name, then one path per line, each line ending in CR LF; spaces
// in paths are kept. ParseUpdateDat refuses empty text, an empty name, a name with "../", and a
// relative path.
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

// Verification must fail on a one-letter change in the text, on a 63-byte signature, on an empty
// key, on base64 text that is not a key, and on a well-formed key of another pair.
TEST(Signature, AcceptsOnlyTheKeysOwnSignatureOfTheWholeText) {
    TestKey key;
    const std::string signature = key.Sign("the content");
    EXPECT_TRUE(VerifySignature("the content", signature, key.PublicBase64()));
    EXPECT_FALSE(VerifySignature("the contenT", signature, key.PublicBase64()));
    EXPECT_FALSE(VerifySignature("the content", signature.substr(1), key.PublicBase64()));
    EXPECT_FALSE(VerifySignature("the content", signature, ""));
    EXPECT_FALSE(VerifySignature("the content", signature, "bm90IGEga2V5"));
    // A key of another pair.
    EXPECT_FALSE(VerifySignature("the content", signature, "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
}

// ReadFileFacts returns the size and the SHA-256. The 3-byte "abc" is checked against the known
// digest. The 200000-byte file must match the digest that TestKey::FactsOf computes in one call,
// so the pieces are hashed whole and in order. A missing file gives no value.
TEST(FileFacts, DigestReadInPiecesIsTheKnownSha256) {
    TempDir folder;
    // Longer than one piece of the reader.
    folder.Write("abc", "abc");
    folder.Write("big", std::string(200000, 'a'));
    const auto abc = ReadFileFacts(folder / "abc");
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->size, 3u);
    EXPECT_EQ(HexText(abc->sha256), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto big = ReadFileFacts(folder / "big");
    ASSERT_TRUE(big);
    EXPECT_EQ(*big, TestKey::FactsOf(std::string(200000, 'a')));
    EXPECT_FALSE(ReadFileFacts(folder / "missing"));
    // ParseHex reverses HexText, and refuses 4 digits as well as 64 characters that are not hex.
    EXPECT_EQ(ParseHex(HexText(abc->sha256)), abc->sha256);
    EXPECT_FALSE(ParseHex("ba78"));
    EXPECT_FALSE(ParseHex(std::string(64, 'g')));
}

TEST(UpdateDescription, FileFactsFollowTheEndOfTheList) {
    const std::string list = "2.1\nNew\n<download>\nhttps://h/a\n{AppDir}\nhttps://h/b\n{AppDir}\\data\n";
    // Writing facts appends "<end>", "<files>", then one line per file of its size, a space and
    // its hex digest; for "aaa" that line starts "3 ".
    const std::string text = TestKey::WithFacts(list, {"aaa", "bb"});
    EXPECT_TRUE(text.starts_with(list + "<end>\n<files>\n3 ")) << text;
    const UpdateDescription d = ParseUpdateDescription(text);
    EXPECT_EQ(d.addresses.size(), 2u);
    ASSERT_EQ(d.files.size(), 2u);
    EXPECT_EQ(d.files[0], TestKey::FactsOf("aaa"));
    EXPECT_EQ(d.files[1], TestKey::FactsOf("bb"));
    // Signing again replaces the facts; CR LF lines read alike.
    EXPECT_EQ(TestKey::WithFacts(text, {"x", "y"}), TestKey::WithFacts(list, {"x", "y"}));
    // A <files> section with CR LF line ends and only one fact line still gives that one fact.
    EXPECT_EQ(ParseUpdateDescription(text.substr(0, text.find("<files>")) + "<files>\r\n3 " +
                                     HexText(d.files[0].sha256) + "\r\n")
                  .files.size(),
              1u);
    // A malformed line, or facts without their heading, leave no facts at all.
    const std::string hex = HexText(d.files[0].sha256);
    // The cases are: a size that is not a number, a negative size, a digest two digits short, and
    // a fact line with no <files> heading.
    for (const std::string& bad : {"<files>\n3 " + hex + "\nx " + hex + "\n", "<files>\n-1 " + hex + "\n",
                                   "<files>\n3 " + hex.substr(2) + "\n", "3 " + hex + "\n"}) {
        EXPECT_TRUE(ParseUpdateDescription(list + "<end>\n" + bad).files.empty()) << bad;
    }
}

// ListTargets must report a problem in each of these cases: two pairs reaching the same place,
// even spelled with '/' or a trailing separator; a place that is a folder on disk, checked only
// when onDisk is set; a place that others need as a folder; a place equal to another's place plus
// ".update"; or a place outside the folder. On success it returns one place per address.
TEST(DownloadTargets, AListGoesInOnlyAsDistinctFilesInsideTheFolder) {
    TempDir folder;
    std::filesystem::create_directories(folder / "data");
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // address, target, ...
        bool onDisk;
        bool ok;
    };
    const Case cases[] = {
        {"two files", {"https://h/tessary", "{AppDir}", "https://h/a.dat", "{AppDir}\\data"}, true, true},
        {"the same place twice", {"https://h/a.dat", "{AppDir}\\data", "https://h/x/a.dat", "{AppDir}/data/"}, false,
         false},
        {"a folder of the disk", {"https://h/tessary", "{AppDir}", "https://h/data", "{AppDir}"}, true, false},
        {"the same, unchecked on the disk", {"https://h/data", "{AppDir}"}, false, true},
        {"a file where another needs a folder",
         {"https://h/data", "{AppDir}", "https://h/a.dat", "{AppDir}\\data"}, false, false},
        {"another's working name", {"https://h/a", "{AppDir}", "https://h/a.update", "{AppDir}"}, false, false},
        {"outside the folder", {"https://h/a", "{AppDir}\\..\\x"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateDescription d;
        // Lines are taken in address and target pairs; i + 1 < size stops before an unpaired last
        // line.
        for (std::size_t i = 0; i + 1 < c.lines.size(); i += 2) {
            d.addresses.push_back(c.lines[i]);
            d.targets.push_back(c.lines[i + 1]);
        }
        const TargetList list = ListTargets(folder.path(), d, "{AppDir}", c.onDisk);
        EXPECT_EQ(list.problem.empty(), c.ok) << list.problem;
        if (c.ok) {
            EXPECT_EQ(list.places.size(), d.addresses.size());
        }
    }
}

// A program folder with an installed program and data file, and the files
// of an update as the update dialog stages them.
struct InstallFolder {
    InstallFolder() {
        std::filesystem::create_directories(folder / "data");
        folder.Write("tessary", "old program");
        // The old program gets mode 0755 so that the install tests can check the run bit after
        // replacement.
        std::filesystem::permissions(folder / "tessary", std::filesystem::perms(0755));
        folder.Write("data/a.dat", "old data");
    }
    // The signed description of the given files ("name" in the program
    // folder or "data/name") with their contents, and Update.dat.
    void Describe(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string text = "2.1\nNew\n<download>\n";
        std::vector<std::string> contents;
        std::vector<std::filesystem::path> places;
        for (const auto& [name, content] : files) {
            const bool inData = name.starts_with("data/");
            text += "https://h/f/" + (inData ? name.substr(5) : name) + "\n" +
                    (inData ? "{AppDir}\\data\n" : "{AppDir}\n");
            contents.push_back(content);
            places.push_back(folder / name);
        }
        // Facts follow the files' order. The text is kept in description so that tests can change
        // it after signing. Update.dat lists the absolute places.
        description = TestKey::WithFacts(text, contents);
        folder.Write("Update.txt", description);
        folder.Write("Update.txt.sig", key.Sign(description));
        folder.Write("Update.dat", UpdateDatText("tessary", places));
    }
    // A staged copy sits beside its place with ".update" appended, e.g. data/a.dat.update.
    void Stage(const std::string& name, const std::string& content) { folder.Write(name + ".update", content); }
    // Nothing of an update is left over.
    void ExpectNothingStaged() const {
        // Walks every subfolder too. Any name ending ".update" or ".old", or starting "Update.",
        // fails, so Update.txt, its .sig and Update.dat must be gone as well.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".update") || name.ends_with(".old") || name.starts_with("Update."))
                << entry.path();
        }
    }
    InstallResult Install() const { return InstallUpdate(folder.path(), key.PublicBase64(), "{AppDir}"); }

    TempDir folder;
    TestKey key;
    std::string description;
};

class InstallTest : public ::testing::Test, public InstallFolder {};

// Replaced and newly added files (b.dat) all get their new content. The program keeps mode 0755,
// and result.program names it.
TEST_F(InstallTest, MovesEveryDescribedFileIntoPlaceKeepingTheRunBit) {
    Describe({{"tessary", "new program"}, {"data/a.dat", "new data"}, {"data/b.dat", "added"}});
    Stage("tessary", "new program");
    Stage("data/a.dat", "new data");
    Stage("data/b.dat", "added");
    const InstallResult result = Install();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.program, folder / "tessary");
    EXPECT_EQ(folder.Read("tessary"), "new program");
    EXPECT_EQ(folder.Read("data/a.dat"), "new data");
    EXPECT_EQ(folder.Read("data/b.dat"), "added");
    struct stat info{};
    ASSERT_EQ(stat((folder / "tessary").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ExpectNothingStaged();
}

// Each case starts from a fresh InstallFolder. Install must fail with the listed phrase, keep both
// old files, and leave nothing staged.
TEST(Install, AnythingAmissInstallsNothingAndLeavesNothingStaged) {
    struct Case {
        const char* what;
        std::function<void(InstallFolder&)> prepare;
        const char* why;  // in the message
    };
    const auto both = [](InstallFolder& t) {
        t.Describe({{"tessary", "new program"}, {"data/a.dat", "new data"}});
        t.Stage("tessary", "new program");
    };
    const Case cases[] = {
        {"a file changed after signing", [&](InstallFolder& t) {
             both(t);
             // Same size as the described content but a different digest.
             t.Stage("data/a.dat", "new datA");
         }, "is not the described file"},
        {"a file of an older release", [&](InstallFolder& t) {
             both(t);
             t.Stage("data/a.dat", "data of 2.0");
         }, "is not the described file"},
        {"the description changed after signing", [&](InstallFolder& t) {
             both(t);
             t.Stage("data/a.dat", "new data");
             std::string changed = t.description;
             changed.replace(changed.find("https://h/f/tessary"), 19, "https://h/f/tessarz");
             t.folder.Write("Update.txt", changed);
         }, "no valid signature"},
        {"a signature of another key", [&](InstallFolder& t) {
             both(t);
             t.Stage("data/a.dat", "new data");
             // 64 bytes is the length of a signature, so only the signature's content is wrong
             // here.
             t.folder.Write("Update.txt.sig", std::string(64, 'x'));
         }, "no valid signature"},
        {"a file gone", both, "is gone"},
        {"the same place twice", [](InstallFolder& t) {
             t.Describe({{"tessary", "new program"}, {"tessary", "new program"}});
             t.Stage("tessary", "new program");
         }, "listed twice"},
        {"a folder as a place", [](InstallFolder& t) {
             // A file named data targets folder/data, which the constructor made a folder.
             t.Describe({{"tessary", "new program"}, {"data", "not a folder"}});
             t.Stage("tessary", "new program");
             t.Stage("data", "not a folder");
         }, "is a folder"},
        {"a list of other files", [&](InstallFolder& t) {
             both(t);
             t.Stage("data/a.dat", "new data");
             // This Update.dat lists only the program, not data/a.dat.
             t.folder.Write("Update.dat", UpdateDatText("tessary", {t.folder / "tessary"}));
         }, "does not list"},
        {"a malformed list", [&](InstallFolder& t) {
             both(t);
             t.folder.Write("Update.dat", "tessary\r\nrelative\r\n");
         }, "malformed"},
        {"no list", [&](InstallFolder& t) {
             both(t);
             std::filesystem::remove(t.folder / "Update.dat");
         }, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallFolder t;
        c.prepare(t);
        const InstallResult result = t.Install();
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find(c.why), std::string::npos) << result.message;
        EXPECT_EQ(t.folder.Read("tessary"), "old program");
        EXPECT_EQ(t.folder.Read("data/a.dat"), "old data");
        t.ExpectNothingStaged();
    }
}

// The order is the program, then new b.dat, then a.dat. Renaming in a.dat fails after the other
// two are in. Install must restore the old program with its mode, remove the added b.dat, keep the
// old a.dat, and name the failed file.
TEST_F(InstallTest, AFailedRenamePutsBackEveryReplacedFile) {
    Describe({{"tessary", "new program"}, {"data/b.dat", "added"}, {"data/a.dat", "new data"}});
    Stage("tessary", "new program");
    Stage("data/a.dat", "new data");
    Stage("data/b.dat", "added");
    // The last file cannot go in, after the others are in place.
    SetRenameForTesting([&](const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error) {
        // StagingPath gives the exact path the installer renames from, so only that one move
        // fails.
        if (from == StagingPath(folder / "data/a.dat")) {
            error = std::make_error_code(std::errc::io_error);
            return;
        }
        // Every other rename goes to the real filesystem, so moves and put-backs really happen.
        std::filesystem::rename(from, to, error);
    });
    const InstallResult result = Install();
    // The hook is cleared before the checks, so later tests use the real rename even if the ASSERT
    // below ends this test.
    SetRenameForTesting({});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("data/a.dat"), std::string::npos) << result.message;
    EXPECT_EQ(folder.Read("tessary"), "old program");
    EXPECT_EQ(folder.Read("data/a.dat"), "old data");
    EXPECT_FALSE(std::filesystem::exists(folder / "data/b.dat"));
    struct stat info{};
    ASSERT_EQ(stat((folder / "tessary").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ExpectNothingStaged();
}

TEST_F(InstallTest, DiscardRemovesWhatAnAbandonedUpdateLeft) {
    // A download that went down half-way (no Update.dat yet) and one that
    // the upgrader never installed.
    Describe({{"tessary", "new program"}, {"data/a.dat", "new data"}});
    // Without Update.dat this is the half-way case; DiscardUpdate must still remove the staged
    // copies and the Update files, and the second round must leave the old files in place.
    std::filesystem::remove(folder / "Update.dat");
    Stage("tessary", "new program");
    DiscardUpdate(folder.path(), "{AppDir}");
    ExpectNothingStaged();
    Describe({{"tessary", "new program"}, {"data/a.dat", "new data"}});
    Stage("tessary", "new program");
    Stage("data/a.dat", "new data");
    DiscardUpdate(folder.path(), "{AppDir}");
    ExpectNothingStaged();
    EXPECT_EQ(folder.Read("tessary"), "old program");
    EXPECT_EQ(folder.Read("data/a.dat"), "old data");
}

// With no file present, Settings must give .example addresses, the fixed update path, an
// 8-character prefix and an empty key, and merely reading them must not create Setup.ini.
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

// An installed copy: the program folder cannot be written and holds the
// distributor's Setup.ini; the user's own file is read over it and takes
// every change.
TEST(VendorSettings, ReadOnlyProgramFolderReadsTheDistributorsFileUnderTheUsersOwn) {
    TempDir program;
    TempDir config;
    // The program folder is forced read-only and XDG_CONFIG_HOME is pointed at a fresh folder. The
    // old value is saved for the end; an empty value is restored as unset.
    SetProgramFolder(program.path());
    SetProgramFolderWritableForTesting(false);
    const std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // The distributor's file sets Autoupdate=2 and Update=0, and holds a [Vendor] section with
    // host and key.
    program.Write("Setup.ini",
                  "[Setup]\r\nAutoupdate=2\r\nUpdate=0\r\n[Vendor]\r\nHost=https://updates.distro.example\r\n"
                  "UpdateKey=11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\r\n");
    const std::string shipped = program.Read("Setup.ini");

    // With no path given, Settings reads the program folder's file under the user's own.
    Settings settings;
    EXPECT_EQ(settings.VendorHost(), "https://updates.distro.example");
    EXPECT_EQ(settings.UpdateKey(), "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
    EXPECT_EQ(settings.ProductPath(), "/tessary/");
    EXPECT_EQ(settings.Autoupdate(), 2);
    EXPECT_TRUE(settings.file().SectionExists("Vendor"));
    // The changes must reach new Settings objects through config/tessary/Setup.ini. That file
    // holds Autoupdate=0 but no Vendor section, and the shipped file stays byte for byte the same.
    EXPECT_TRUE(settings.SetAutoupdate(0));
    EXPECT_TRUE(settings.SetDate("2026-12-16"));
    EXPECT_EQ(Settings().Autoupdate(), 0);
    EXPECT_EQ(Settings().Date(), "2026-12-16");
    // Update=0 from the shipped file reads as false.
    EXPECT_FALSE(Settings().Update());
    EXPECT_EQ(Settings().VendorHost(), "https://updates.distro.example");
    EXPECT_EQ(program.Read("Setup.ini"), shipped);
    const std::string own = config.Read("tessary/Setup.ini");
    EXPECT_NE(own.find("Autoupdate=0"), std::string::npos) << own;
    EXPECT_EQ(own.find("Vendor"), std::string::npos) << own;

    // A writable program folder has one file: its own.
    SetProgramFolderWritableForTesting(true);
    // With the folder writable only its own file is read, so the user's Autoupdate=0 no longer
    // shows.
    EXPECT_EQ(Settings().Autoupdate(), 2);
    // nullopt drops the forced value, then the environment is put back.
    SetProgramFolderWritableForTesting(std::nullopt);
    if (oldConfig.empty()) {
        unsetenv("XDG_CONFIG_HOME");
    } else {
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
}

}  // namespace
}  // namespace tessary
