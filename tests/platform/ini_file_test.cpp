#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_dir.h"

namespace tessary {
namespace {

TEST(IniFile, MissingFileGivesDefaultsAndReadingNeverCreatesIt) {
    TempDir dir;
    IniFile ini(dir / "Setup.ini");
    EXPECT_EQ(ini.ReadString("Setup", "OutputDir", "/x/Output"), "/x/Output");
    EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 3);
    EXPECT_TRUE(ini.ReadBool("Setup", "Sound", true));
    EXPECT_FALSE(std::filesystem::exists(dir / "Setup.ini"));
}

TEST(IniFile, NamesMatchWithoutCaseAndValuesOfTheWrongTypeGiveTheDefault) {
    TempDir dir;
    dir.Write("a.ini",
              "[setup]\r\nthreadmode=abc\r\nSOUND=2\r\nclipmode=0\r\nDate_count= 12 \r\n"
              "Update=\r\nname=  spaced value  \r\n");
    IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 3);
    EXPECT_TRUE(ini.ReadBool("SETUP", "Sound", false));  // "2" reads true
    EXPECT_FALSE(ini.ReadBool("Setup", "ClipMode", true));
    EXPECT_EQ(ini.ReadInteger("Setup", "date_count", 0), 12);
    EXPECT_TRUE(ini.ReadBool("Setup", "Update", true));  // empty: default
    EXPECT_EQ(ini.ReadString("Setup", "Name", ""), "spaced value");
    EXPECT_EQ(ini.ReadString("Other", "Name", "d"), "d");
}

TEST(IniFile, WriteReplacesOnlyThatKeysLine) {
    TempDir dir;
    dir.Write("a.ini", "; comment\n[Setup]\nOutputDir=/old\nSound=1\n\n[ProFiles]\nDefault=4\n");
    IniFile ini(dir / "a.ini");
    ASSERT_TRUE(ini.WriteString("setup", "outputdir", "/new folder"));
    EXPECT_EQ(dir.Read("a.ini"),
              "; comment\r\n[Setup]\r\noutputdir=/new folder\r\nSound=1\r\n\r\n[ProFiles]\r\nDefault=4\r\n");
    ASSERT_TRUE(ini.WriteInteger("ProFiles", "Recent_1", -1));
    ASSERT_TRUE(ini.WriteBool("Setup", "ClipMode", false));
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Recent_1", 0), -1);
    EXPECT_FALSE(ini.ReadBool("Setup", "ClipMode", true));
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Default", 0), 4);
    // The new key lands inside its own section, not at the end of the file.
    const std::string text = dir.Read("a.ini");
    EXPECT_LT(text.find("ClipMode=0"), text.find("[ProFiles]"));
}

TEST(IniFile, WriteCreatesFileSectionAndKey) {
    TempDir dir;
    IniFile ini(dir / "new.ini");
    ASSERT_TRUE(ini.WriteString("LastClick", "Root", "C"));
    ASSERT_TRUE(ini.WriteInteger("LastClick", "Subitem", 7));
    ASSERT_TRUE(ini.WriteString("Save_1", "Name", "Mine"));
    EXPECT_EQ(dir.Read("new.ini"), "[LastClick]\r\nRoot=C\r\nSubitem=7\r\n\r\n[Save_1]\r\nName=Mine\r\n");
    EXPECT_TRUE(ini.SectionExists("save_1"));
    ASSERT_TRUE(ini.EraseSection("Save_1"));
    EXPECT_FALSE(ini.SectionExists("Save_1"));
    EXPECT_EQ(ini.ReadInteger("LastClick", "Subitem", -1), 7);
}

// The file is read once; a change another writer makes between two reads
// is seen at the next read: one of another length, one of the same length
// written in place, one that replaced the file.
TEST(IniFile, AnotherWritersChangeIsSeenAtTheNextRead) {
    TempDir dir;
    dir.Write("a.ini", "[Setup]\nSound=1\nName=abc\n");
    const IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.ReadString("Setup", "Name", ""), "abc");
    dir.Write("a.ini", "[Setup]\nSound=1\nName=abcdef\n");
    EXPECT_EQ(ini.ReadString("setup", "name", ""), "abcdef");
    {
        std::fstream inPlace(dir / "a.ini", std::ios::in | std::ios::out | std::ios::binary);
        inPlace.seekp(std::string("[Setup]\nSound=").size());
        inPlace << '0';
    }
    EXPECT_FALSE(ini.ReadBool("Setup", "Sound", true));
    dir.Write("b.ini", "[Other]\nKey=1\n");
    std::filesystem::rename(dir / "b.ini", dir / "a.ini");
    EXPECT_FALSE(ini.SectionExists("Setup"));
    EXPECT_EQ(ini.ReadInteger("Other", "Key", 0), 1);
    // A write goes over what is on disk now, not over what was read before.
    IniFile writer(dir / "a.ini");
    ASSERT_TRUE(writer.WriteString("Setup", "Name", "x"));
    EXPECT_EQ(dir.Read("a.ini"), "[Other]\r\nKey=1\r\n\r\n[Setup]\r\nName=x\r\n");
    EXPECT_EQ(ini.ReadString("Setup", "Name", ""), "x");
    std::filesystem::remove(dir / "a.ini");
    EXPECT_EQ(ini.ReadInteger("Other", "Key", 0), 0);
    EXPECT_EQ(ini.ReadProblem(), "");
}

// Of a key given twice in a section, or in two sections of the same name,
// the first counts; a key before any section belongs to none; a write
// replaces the line that counts.
TEST(IniFile, TheFirstOfRepeatedKeysCounts) {
    TempDir dir;
    dir.Write("a.ini", "Lost=0\n[A]\nx=1\nX=2\n[b]\nx=3\n[a]\nx=4\ny=5\n");
    IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.ReadInteger("a", "X", 0), 1);
    EXPECT_EQ(ini.ReadInteger("A", "y", 0), 5);
    EXPECT_EQ(ini.ReadInteger("B", "x", 0), 3);
    EXPECT_FALSE(ini.KeyExists("", "Lost"));
    ASSERT_TRUE(ini.WriteInteger("A", "x", 9));
    EXPECT_EQ(dir.Read("a.ini"), "Lost=0\r\n[A]\r\nx=9\r\nX=2\r\n[b]\r\nx=3\r\n[a]\r\nx=4\r\ny=5\r\n");
    EXPECT_EQ(ini.ReadInteger("A", "X", 0), 9);
}

// A folder (or anything but a file) in the file's place cannot be read:
// every key gives its default, the file underneath still counts, and no
// write replaces it.
TEST(IniFile, WhatCannotBeReadIsNeverWritten) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Setup.ini");
    dir.Write("shared.ini", "[Vendor]\nHost=https://shared.example\n");
    IniFile ini(dir / "Setup.ini", dir / "shared.ini");
    EXPECT_EQ(ini.ReadProblem(), "Is a directory");
    EXPECT_EQ(ini.ReadString("Vendor", "Host", ""), "https://shared.example");
    EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 3);
    EXPECT_FALSE(ini.WriteString("Setup", "Date", "2026-12-17"));
    EXPECT_FALSE(ini.EraseSection("Vendor"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Setup.ini"));
    // Once it can be read, it is read and written again.
    std::filesystem::remove(dir / "Setup.ini");
    EXPECT_EQ(ini.ReadProblem(), "");
    EXPECT_TRUE(ini.WriteString("Setup", "Date", "2026-12-17"));
    EXPECT_EQ(ini.ReadString("Setup", "Date", ""), "2026-12-17");
}

// A copy (or an assignment) reads the same files, with an index of its own.
TEST(IniFile, CopiesReadTheSameFiles) {
    TempDir dir;
    dir.Write("own.ini", "[Setup]\nName=own\n");
    dir.Write("shared.ini", "[Vendor]\nHost=shared\n");
    const IniFile original(dir / "own.ini", dir / "shared.ini");
    EXPECT_EQ(original.ReadString("Setup", "Name", ""), "own");
    IniFile assigned(dir / "other.ini");
    assigned = original;
    const IniFile copied(original);
    for (const IniFile* ini : {static_cast<const IniFile*>(&assigned), &copied}) {
        EXPECT_EQ(ini->ReadString("Setup", "Name", ""), "own");
        EXPECT_EQ(ini->ReadString("Vendor", "Host", ""), "shared");
    }
}

TEST(IniFile, FailedWriteIsReportedAndLeavesNothing) {
    TempDir dir;
    IniFile ini(dir / "missing-folder" / "a.ini");
    EXPECT_FALSE(ini.WriteString("Setup", "OutputDir", "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(IniFile, ValueWithLineBreakStaysOnOneLine) {
    TempDir dir;
    IniFile ini(dir / "a.ini");
    ASSERT_TRUE(ini.WriteString("Setup", "OutputDir", "/a\n[Evil]\nx=1"));
    EXPECT_FALSE(ini.SectionExists("Evil"));
}

TEST(IniFile, ValuesReadBackAsWritten) {
    TempDir dir;
    IniFile ini(dir / "a.ini");
    const std::string values[] = {"/folder ending in a space ", " /leading", "\t", "\"quoted\"", "\"", "a \"b\" c",
                                  "x=y; [z]", "\xc3\xa9t\xc3\xa9", ""};
    for (const std::string& value : values) {
        ASSERT_TRUE(ini.WriteString("Setup", "OutputDir", value));
        EXPECT_EQ(ini.ReadString("Setup", "OutputDir", "default"), value) << "[" << value << "]";
    }
    // Values without such blanks or quotes are written as they are.
    ASSERT_TRUE(ini.WriteString("Setup", "OutputDir", "/plain folder"));
    EXPECT_EQ(dir.Read("a.ini"), "[Setup]\r\nOutputDir=/plain folder\r\n");
}

TEST(IniFile, FloatsUseAPointWhateverTheLocale) {
    TempDir dir;
    IniFile ini(dir / "a.ini");
    ASSERT_TRUE(ini.WriteFloat("Save_1", "Frame_Rate", 29.97));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Save_1", "Frame_Rate", -1), 29.97);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Save_1", "Missing", -1), -1);
}

}  // namespace
}  // namespace tessary
