// The same tasks through the progress dialog and through tessary-convert:
// both report the same result for every task, done or failed with the same
// reason.

#include <gtest/gtest.h>

#include <algorithm>

#include "run_fixtures.h"
#include "window_run.h"

namespace {

using namespace tessary;
using run_fixtures::Outcome;
namespace fs = std::filesystem;

struct Case {
    const char* what;
    std::string group;               // a merge group's name; empty for a single file
    std::vector<std::string> files;  // in the program folder
    bool done;
    std::string reason;  // a failed task's reason contains this
};

// The window's rows for the cases, made by the window's own code: each file
// added as "Add Files" adds it and given profile 0, then the groups made in
// the merge lists and the list rebuilt from them as the merge dialog's OK
// does. Row i is case i's.
template <typename PathOf>
std::vector<TaskNode*> WindowRows(TaskList& list, Catalogue& catalogue, const std::vector<Case>& cases,
                                  const PathOf& path) {
    const auto applyDefaultProfile = [&] { ApplyProfile(list, catalogue, 0); };
    for (const Case& c : cases) {
        for (const std::string& file : c.files) {
            Probe probe;
            EXPECT_TRUE(probe.Open(path(file))) << file;
            list.SelectOnly(list.AddRoot(NewTaskRecord(path(file), probe.Facts())));
            applyDefaultProfile();
        }
    }
    MergeLists lists;
    EXPECT_TRUE(lists.Fill(list));
    for (const Case& c : cases) {
        if (c.group.empty()) continue;
        std::vector<int> positions;
        for (const std::string& file : c.files) {
            const auto& files = lists.UngroupedFiles;
            positions.push_back(static_cast<int>(std::find(files.begin(), files.end(), path(file)) - files.begin()));
        }
        const int group = lists.MergeFiles(positions);
        EXPECT_GE(group, 0) << c.group;
        lists.Rename(group, c.group);
    }
    MergeRebuildServices services;
    services.newFileRecord = [](const std::string& file) {
        Probe probe;
        const bool opened = probe.Open(file);
        return FileRecord(file, opened ? &probe.Facts() : nullptr);
    };
    services.applyDefaultProfile = applyDefaultProfile;
    RebuildTaskList(list, lists, services);

    std::vector<TaskNode*> rows;
    for (const Case& c : cases) {
        const std::string source = c.group.empty() ? path(c.files[0]) : c.group;
        TaskNode* found = nullptr;
        for (const auto& root : list.roots()) {
            if (root->record.SourcePath == source && root->record.IsMergeGroup != c.group.empty()) found = root.get();
        }
        EXPECT_NE(found, nullptr) << c.what;
        if (found != nullptr) rows.push_back(found);
    }
    return rows;
}

class FrontEnds : public ::testing::Test {
protected:
    run_fixtures::ProgramFolder folder;

    void SetUp() override {
        ASSERT_TRUE(folder.made());
        ASSERT_TRUE(folder.MakeClip("src/good.mp4", 160, 120, 0.6));
        ASSERT_TRUE(folder.MakeClip("src/portrait.mp4", 90, 160, 0.6));  // a phone held upright
        ASSERT_TRUE(folder.MakeClip("src/part.mp4", 120, 90, 0.5));
        ASSERT_TRUE(folder.MakeClip("src/silent.mp4", 120, 90, 0.5, false));
        ASSERT_TRUE(folder.MakeDamaged("src/damaged.mkv", "src/good.mp4"));
        ASSERT_TRUE(folder.MakeDamaged("src/broken.mkv", "src/part.mp4"));
    }
};

TEST_F(FrontEnds, WindowAndCommandLineReportTheSameResultPerTask) {
    const std::vector<Case> cases = {
        {"a good clip", "", {"src/good.mp4"}, true, ""},
        {"a portrait phone clip", "", {"src/portrait.mp4"}, true, ""},
        {"a damaged file", "", {"src/damaged.mkv"}, false, "damaged.mkv cannot be decoded: "},
        {"a group whose second part fails", "Holiday", {"src/part.mp4", "src/broken.mkv"}, false,
         "Merge Error! broken.mkv could not be converted: The video of "},
        {"a group with a member without sound", "Quiet", {"src/part.mp4", "src/silent.mp4"}, true, ""},
    };
    const auto path = [&](const std::string& file) { return (folder / file).string(); };

    // The window: every task in one run, one at a time.
    Catalogue catalogue;
    ASSERT_TRUE(catalogue.Load().ok());
    std::vector<Outcome> window;
    {
        window_run::WindowRun run;
        run.host.outputFolder = path("window");
        const std::vector<TaskNode*> rows = WindowRows(run.host.list, catalogue, cases, path);
        ASSERT_TRUE(run.dialog->StartRun());
        ASSERT_TRUE(window_run::WaitFor([&] { return run.Finished() && !run.messages.texts.empty(); }));
        ASSERT_EQ(run.messages.texts.size(), 1u);
        const auto box = run_fixtures::FailureBox(run.messages.texts[0].toStdString());
        for (TaskNode* row : rows) {
            const TTree& task = row->record;
            EXPECT_TRUE(task.Status == TaskStatus::Done || task.Status == TaskStatus::Failed) << task.Caption;
            const bool done = task.Status == TaskStatus::Done;
            EXPECT_EQ(box.count(task.Caption), done ? 0u : 1u) << task.Caption;
            window.push_back({done, done ? "" : box.count(task.Caption) ? box.at(task.Caption) : "(not in the box)"});
        }
        run.dialog->Button_SP->click();
    }

    // tessary-convert: the files in one run, each group in a run of its own.
    std::vector<Outcome> commandLine(cases.size());
    std::vector<std::string> batch{"--output", path("cli"), "--profile", run_fixtures::kProfileName, "--progress",
                                   "json", "--jobs", "2"};
    std::vector<std::size_t> batchCases;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].group.empty()) {
            std::vector<std::string> arguments{"--output", path("cli"), "--profile", run_fixtures::kProfileName,
                                               "--progress", "json", "--merge", cases[i].group};
            for (const std::string& file : cases[i].files) arguments.push_back(path(file));
            const auto result = folder.Convert(arguments);
            EXPECT_EQ(result.exitCode, cases[i].done ? 0 : 1) << cases[i].what << "\n" << result.err;
            const auto outcomes = run_fixtures::JsonOutcomes(result.out);
            EXPECT_EQ(outcomes.size(), 1u) << result.out;
            if (outcomes.count(1)) commandLine[i] = outcomes.at(1);
            continue;
        }
        batch.push_back(path(cases[i].files[0]));
        batchCases.push_back(i);
    }
    const auto result = folder.Convert(batch);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const auto outcomes = run_fixtures::JsonOutcomes(result.out);
    EXPECT_EQ(outcomes.size(), batchCases.size()) << result.out;
    for (std::size_t k = 0; k < batchCases.size(); ++k) {
        const int task = static_cast<int>(k) + 1;
        if (outcomes.count(task)) commandLine[batchCases[k]] = outcomes.at(task);
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(window[i], commandLine[i]) << c.what;
        EXPECT_EQ(window[i].done, c.done) << c.what << ": " << window[i];
        if (!c.done) {
            EXPECT_NE(window[i].reason.find(c.reason), std::string::npos) << c.what << ": " << window[i];
        }
    }
    // A failed group leaves no joined file, not even an empty one.
    EXPECT_FALSE(fs::exists(folder / "window/Holiday_(new).mp4"));
    EXPECT_FALSE(fs::exists(folder / "cli/Holiday_(new).mp4"));
    EXPECT_TRUE(fs::exists(folder / "cli/Quiet_(new).mp4"));
    EXPECT_TRUE(fs::exists(folder / "window/Quiet_(new).mp4"));
}

}  // namespace

int main(int argc, char** argv) {
    // Listing and running the tests needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
