#include "platform/ini_file.h"

#include <gtest/gtest.h>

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
