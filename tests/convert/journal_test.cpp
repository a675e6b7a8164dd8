// The journal of an output folder: records survive odd file names, a run
// removes only what runs that have ended left unfinished and only while it is
// still the file they wrote, and a damaged log is told and set aside.

#include "convert/journal/run_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "state_folder.h"
#include "test_dir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Matches a substring anywhere in any message, because messages hold full paths and other text.
bool Mentions(const std::vector<std::string>& messages, const std::string& part) {
    for (const std::string& message : messages) {
        if (message.find(part) != std::string::npos) return true;
    }
    return false;
}

// The paths include a tab, a newline, a carriage return, percent signs, a byte that is not valid
// UTF-8, and the empty path.
TEST(JournalLine, RecordsComeBackAndAChangedOrCutLineDoesNot) {
    const std::vector<std::string> paths = {"/out/plain_(new).mp4", "/out/tab\there.mp4", "/out/two\nlines\r.mp4",
                                            "/out/100%25 %.mp4", "/out/caf\xe9.mp3", ""};
    for (const std::string& path : paths) {
        JournalRecord record;
        record.state = RecordState::Done;
        record.output = path;
        record.outputDevice = 2049;
        record.outputInode = 123456789012;
        record.input = {"/in/" + path, 45618, 1797503863951699932};
        record.optionsKey = "0\x1fMP4\x1f" + path;
        record.outputSizeBytes = 157727;
        const std::string line = JournalLine(record);
        // Exactly one newline, the one that ends the record, so any newline inside a path must be
        // written in escaped form.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << path;
        const auto back = ParseJournalLine(line);
        ASSERT_TRUE(back) << path;
        EXPECT_EQ(back->output, path);
        EXPECT_EQ(back->input, record.input);
        EXPECT_EQ(back->optionsKey, record.optionsKey);
        EXPECT_EQ(back->outputInode, record.outputInode);
        EXPECT_EQ(back->outputSizeBytes, record.outputSizeBytes);
        EXPECT_EQ(back->state, RecordState::Done);

        // Changing one bit of a character, dropping the final newline, or cutting the line in half
        // must each make the parse fail. The line therefore detects both changed and cut records.
        std::string changed = line;
        changed[line.size() / 2] ^= 4;
        EXPECT_FALSE(ParseJournalLine(changed)) << path;
        EXPECT_FALSE(ParseJournalLine(line.substr(0, line.size() - 1))) << path;
        EXPECT_FALSE(ParseJournalLine(line.substr(0, line.size() / 2) + "\n")) << path;
    }
}

// Each test gets an "out" folder, one input file, and a state folder inside the temporary
// directory, so journals never touch a real one.
class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(out());
        dir_.Write("in.mp4", "the input");
    }
    fs::path out() const { return dir_ / "out"; }
    // Writes the file under out/ and returns its full path, which is the form the journal records.
    std::string Output(const std::string& name, const std::string& content) const {
        dir_.Write("out/" + name, content);
        return (out() / name).string();
    }
    InputIdentity Input() const { return *IdentityOfInput((dir_ / "in.mp4").string()); }

    TempDir dir_;
    ScopedStateFolder stateFolder_{dir_ / "state"};
};

// Four outputs are started but only one is finished. Cleanup may remove only what a run that has
// ended left unfinished, and only while the file is still the one that run wrote.
TEST_F(Journal, OnlyWhatAnEndedRunLeftUnfinishedGoesAndOnlyWhileItIsTheSameFile) {
    std::vector<std::string> messages;
    auto running = RunJournal::Open(out().string(), messages);
    ASSERT_TRUE(running);
    EXPECT_TRUE(messages.empty());
    const std::string partial = Output("partial_(new).mp4", "half");
    const std::string placeholder = Output("placeholder_(new).mp4", "");
    const std::string finished = Output("finished_(new).mp4", "whole");
    const std::string replaced = Output("replaced_(new).mp4", "");
    for (const std::string& path : {partial, placeholder, finished, replaced}) running->Started(path, Input(), "key");
    running->Finished(finished);
    // The user put another file under that name (renamed over it).
    Output("replacement", "the user's own");
    fs::rename(out() / "replacement", replaced);

    // A second run while the first still runs takes nothing of it.
    auto second = RunJournal::Open(out().string(), messages);
    ASSERT_TRUE(second);
    EXPECT_TRUE(messages.empty());
    // While the first journal is open, its unfinished files are not touched by another run.
    for (const std::string& path : {partial, placeholder, finished, replaced}) EXPECT_TRUE(fs::exists(path)) << path;
    // A finished output is visible to other runs at once, even while its own run is still open.
    EXPECT_EQ(second->FinishedOutput(Input(), "key"), finished);
    second.reset();

    // The first ends without a word (as if killed); the next run clears up.
    running.reset();
    auto next = RunJournal::Open(out().string(), messages);
    ASSERT_TRUE(next);
    // Both the partly written file and the empty placeholder go, since an empty file counts as
    // unfinished too.
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(placeholder));
    EXPECT_TRUE(Mentions(messages, "removed " + partial));
    EXPECT_EQ(dir_.Read("out/finished_(new).mp4"), "whole");
    // The file renamed over the recorded one is a different file, so it is kept even though its
    // name is recorded as unfinished.
    EXPECT_EQ(dir_.Read("out/replaced_(new).mp4"), "the user's own");
    EXPECT_EQ(next->FinishedOutput(Input(), "key"), finished);
    // A different options key does not match, but an empty key matches the finished output
    // regardless of the recorded key.
    EXPECT_EQ(next->FinishedOutput(Input(), "other options"), std::nullopt);
    EXPECT_EQ(next->FinishedOutput(Input(), ""), finished);

    // A finished output that changed afterwards no longer counts.
    Output("finished_(new).mp4", "changed by hand");
    EXPECT_EQ(next->FinishedOutput(Input(), "key"), std::nullopt);
}

// Within one run, RemoveUnfinished deletes started-but-unfinished outputs and parts, and returns
// what it removed. Here that is two files: "stopped" and the merge part, while the failed output
// stays.
TEST_F(Journal, ARunRemovesItsOwnUnfinishedOutputsAndKeepsItsFailures) {
    std::vector<std::string> messages;
    auto journal = RunJournal::Open(out().string(), messages);
    ASSERT_TRUE(journal);
    const std::string stopped = Output("stopped_(new).mp4", "half");
    const std::string failed = Output("failed_(new).mp4", "unreadable");
    const std::string part = Output("Merge_Temp_(new).mp4", "part");
    journal->Started(stopped, Input(), "key");
    journal->Started(failed, Input(), "key");
    journal->Failed(failed, Input(), "key");
    journal->Part(part);
    // A recorded failure for this input is remembered both in this run and, below, in the next
    // one.
    EXPECT_TRUE(journal->FailedBefore(Input()));
    const auto removed = journal->RemoveUnfinished();
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(fs::exists(failed));
    journal.reset();
    // The failure is still known to the next run; nothing is told.
    journal = RunJournal::Open(out().string(), messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(journal->FailedBefore(Input()));
    EXPECT_TRUE(journal->IsRecordedOutput(failed));
}

TEST_F(Journal, ADamagedLogIsToldOnceSetAsideAndIgnored) {
    std::vector<std::string> messages;
    auto journal = RunJournal::Open(out().string(), messages);
    const std::string finished = Output("finished_(new).mp4", "whole");
    const std::string partial = Output("partial_(new).mp4", "half");
    journal->Started(finished, Input(), "key");
    journal->Finished(finished);
    journal->Started(partial, Input(), "key");
    const std::string folder = journal->folder();
    journal.reset();
    fs::path log;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The run's log is the file in the journal folder whose name begins with "run-".
        if (entry.path().filename().string().rfind("run-", 0) == 0) log = entry.path();
    }
    ASSERT_FALSE(log.empty());
    std::string text = dir_.Read(fs::relative(log, dir_.path()).string());
    // Turning one "done" record into "DONE" makes the log unreadable from that line on.
    text.replace(text.find("\ndone\t") + 1, 4, "DONE");
    dir_.Write(fs::relative(log, dir_.path()).string(), text);

    journal = RunJournal::Open(out().string(), messages);
    ASSERT_TRUE(journal);
    // The message names the line of the damaged record.
    EXPECT_TRUE(Mentions(messages, "is damaged (line 3)")) << (messages.empty() ? "" : messages.front());
    // Ignored whole: nothing it names is skipped, nothing removed.
    EXPECT_EQ(journal->FinishedOutput(Input(), "key"), std::nullopt);
    EXPECT_TRUE(fs::exists(partial));
    // The damaged log is moved out of its place, so it is reported only once.
    EXPECT_FALSE(fs::exists(log));
    journal.reset();
    messages.clear();
    journal = RunJournal::Open(out().string(), messages);
    // A second open finds no damaged log and reports nothing.
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace tessary
