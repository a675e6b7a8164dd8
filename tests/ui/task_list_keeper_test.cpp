// The main window's task list kept on disk as the user changes it, and
// brought back into the window.
#include <QTest>
#include <QTreeView>

#include "app/ui/task_list_keeper.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "core/task_edits.h"
#include "core/task_list_store.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

class TaskListKeeperTest : public WindowTest {
protected:
    // The kept list once it holds what `holds` asks (the keeper writes a
    // moment after the last change).
    SavedTaskList KeptOnce(const std::function<bool(const SavedTaskList&)>& holds) {
        SavedTaskList kept;
        // The caller's checks say what was missing when the wait ran out.
        (void)QTest::qWaitFor(
            [&] {
                const TaskListReading reading = ReadTaskListFile(path);
                if (reading.outcome != TaskListReading::Outcome::Read) return false;
                kept = reading.list;
                return holds(kept);
            },
            10000);
        return kept;
    }

    TempDir state;
    std::string path = (state / "tessary/task-list").string();
};

// Adding, a check box, a profile applied, an annotation header and a
// removal each reach the kept list through the task model; the keeper's
// end (the program's normal end) removes it.
TEST_F(TaskListKeeperTest, EveryChangeOfTheListIsKeptAndANormalEndRemovesIt) {
    auto keeper = std::make_unique<TaskListKeeper>(*form, path);
    keeper->Start();
    EXPECT_TRUE(messages.shown.empty());
    AddFiles({Media().video, Media().video2, Media().audio});
    SavedTaskList kept = KeptOnce([](const SavedTaskList& list) { return list.TaskCount() == 3; });
    ASSERT_EQ(kept.TaskCount(), 3);
    // A second program on the same state folder keeps nothing, asks
    // nothing and leaves the first one's list alone when it ends.
    {
        TaskListKeeper second(*form, path);
        second.Start();
        EXPECT_FALSE(second.Active());
    }
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadTaskListFile(path).list.TaskCount(), 3);

    TaskTreeModel* model = form->model();
    model->setData(model->IndexOf(Roots()[1]), Qt::Unchecked, Qt::CheckStateRole);
    kept = KeptOnce([](const SavedTaskList& list) { return list.rows.size() == 3 && !list.rows[1].checked; });
    EXPECT_FALSE(kept.rows[1].checked);

    form->SelectRows({Roots()[0]});
    ASSERT_EQ(form->ApplyProfileToSelection(kAvi), 1);
    form->BusyFlag = false;
    kept = KeptOnce([](const SavedTaskList& list) { return list.rows[0].record.ProfileName == "AVI Video"; });
    EXPECT_EQ(kept.rows[0].record.Width, 320);

    model->AddHeader(Roots()[0], kHeaderCrop);
    kept = KeptOnce([](const SavedTaskList& list) { return list.rows.size() == 4; });
    ASSERT_EQ(kept.rows.size(), 4u);
    EXPECT_EQ(kept.rows[1].level, 1);
    EXPECT_EQ(kept.rows[1].record.Caption, kHeaderCrop);
    EXPECT_TRUE(kept.rows[0].record.HasCrop);

    form->SelectRows({Roots()[2]});
    form->OnRemoveCommand();
    kept = KeptOnce([](const SavedTaskList& list) { return list.TaskCount() == 2; });
    EXPECT_EQ(kept.TaskCount(), 2);

    keeper.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A kept list comes back into the window after one question: its rows,
// headers and members shown, a finished row still "Done".
TEST_F(TaskListKeeperTest, AKeptListComesBackIntoTheWindow) {
    TaskList list;
    TTree done;
    done.Caption = "done.mp4";
    done.SourcePath = Media().video.string();
    done.Status = TaskStatus::Done;
    done.ProfileName = "MP4 Video";
    TaskNode* task = list.AddRoot(done);
    list.AddHeader(task, kHeaderClip);
    TTree group;
    group.Caption = "Merge 1";
    group.IsMergeGroup = true;
    group.Status = TaskStatus::Converting;
    TaskNode* merge = list.AddRoot(group);
    TTree member;
    member.SourcePath = Media().video2.string();
    list.AddChild(merge, member, false);
    list.AddChild(merge, member, false);
    ASSERT_TRUE(WriteTaskListFile(path, SnapshotOf(list)));

    messages.answer = MessageAnswer::Yes;
    TaskListKeeper keeper(*form, path);
    keeper.Start();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.toStdString(),
              "Restore the 2 tasks that were in the list when Tessary ended unexpectedly?");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    ASSERT_EQ(Roots().size(), 2u);
    EXPECT_EQ(Roots()[0]->record.Status, TaskStatus::Done);
    EXPECT_EQ(Roots()[1]->record.Status, TaskStatus::Ready);
    TaskTreeModel* model = form->model();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->rowCount(model->IndexOf(Roots()[1])), 2);
    EXPECT_TRUE(form->taskListView->isExpanded(model->IndexOf(Roots()[1])));
    EXPECT_FALSE(form->Panel_empty->isVisible());
}

// Rows kept while their files were still being read are read again when
// they come back: a file that reads fills in its row, one that does not
// leaves the list and is named, as when it was added.
TEST_F(TaskListKeeperTest, RowsKeptWhileBeingReadAreReadAgain) {
    programFolder.Write("broken.mp4", "this is no media file");
    TaskList list;
    std::int32_t id = 0;
    for (const std::filesystem::path& file : {Media().video, programFolder / "broken.mp4"}) {
        TTree reading = FileRecord(file.string(), nullptr);
        reading.TaskId = ++id;
        reading.Status = TaskStatus::Reading;
        list.AddRoot(reading);
    }
    ASSERT_TRUE(WriteTaskListFile(path, SnapshotOf(list)));

    messages.answer = MessageAnswer::Yes;
    TaskListKeeper keeper(*form, path);
    keeper.Start();
    Repaint();
    ASSERT_EQ(Roots().size(), 1u);
    const TTree& record = Roots()[0]->record;
    EXPECT_EQ(record.SourcePath, Media().video.string());
    EXPECT_NE(record.Status, TaskStatus::Reading);
    EXPECT_TRUE(record.HasVideo);
    EXPECT_EQ(record.SourceWidth, 64);
    EXPECT_EQ(record.DurationText, "00:00:01");
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("This file was not added:")))
        << messages.shown[1].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("broken.mp4")));
}

}  // namespace
}  // namespace tessary::testing
