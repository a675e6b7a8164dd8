// The merge dialog opened from the main window, driven as a user would.

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "convert/ui/merge_dialog.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

// Adds OpenMerge, which drives the merge dialog from a timer queued before the dialog opens.
class MergeWindowTest : public WindowTest {
protected:
    // Runs `steps` on the dialog once it shows, then opens it with the
    // "Merge" button; returns when the dialog has closed.
    void OpenMerge(const std::function<void(MergeDialog&)>& steps) {
        bool ran = false;
        // The zero-delay timer fires only once events are processed, which happens while the
        // dialog is open, so steps see it showing.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(form->mergeDialog->isVisible());
            steps(*form->mergeDialog);
            ran = true;
            // If the steps left the dialog open, Cancel closes it so the click below can return.
            if (form->mergeDialog->isVisible()) form->mergeDialog->button_cancel->click();
        });
        form->button_merge->click();
        // ran stays false if the steps never ran, or if an ASSERT in the lambda left it early.
        EXPECT_TRUE(ran);
    }
};

TEST_F(MergeWindowTest, MergeSplitAndCancelThroughTheDialog) {
    AddFiles({Media().video, Media().video2, Media().audio});
    ASSERT_EQ(Roots().size(), 3u);
    // The first row's TaskId is kept to check that a merged member gets a different one.
    const std::int32_t videoId = Roots()[0]->record.TaskId;
    ASSERT_TRUE(form->button_merge->isEnabled());

    // Select the two videos, merge them, OK.
    OpenMerge([](MergeDialog& dialog) {
        ASSERT_EQ(dialog.ungroupedList->count(), 3);
        // Merge stays disabled until files are selected in the ungrouped list.
        EXPECT_FALSE(dialog.button_merge->isEnabled());
        dialog.ungroupedList->item(0)->setSelected(true);
        dialog.ungroupedList->item(1)->setSelected(true);
        EXPECT_TRUE(dialog.button_merge->isEnabled());
        dialog.button_merge->click();
        EXPECT_EQ(dialog.groupList->count(), 1);
        EXPECT_EQ(dialog.memberList->count(), 2);
        EXPECT_TRUE(dialog.button_split->isEnabled());
        EXPECT_FALSE(dialog.removeFromGroupButton->isEnabled());  // two members: none can go
        dialog.Button_OK->click();
    });
    auto rows = Roots();
    ASSERT_EQ(rows.size(), 2u);
    const TaskNode* group = rows[1];
    EXPECT_TRUE(group->record.IsMergeGroup);
    // rfind with position 0 tests the prefix, so the group's name must start with "Merged Item ".
    EXPECT_EQ(group->record.SourcePath.rfind("Merged Item ", 0), 0u) << group->record.SourcePath;
    EXPECT_EQ(group->record.ProfileIndex, form->DefaultProfile);
    EXPECT_EQ(group->record.Status, TaskStatus::Ready);
    // A group's duration is the sum of its members' durations.
    EXPECT_EQ(group->record.Duration, rows[1]->children()[0]->record.Duration +
                                          rows[1]->children()[1]->record.Duration);
    ASSERT_EQ(group->children().size(), 2u);
    // The first member gets a new TaskId, not the one its row had in the list.
    EXPECT_NE(group->children()[0]->record.TaskId, videoId);

    // Cancel changes nothing.
    OpenMerge([](MergeDialog& dialog) {
        dialog.groupList->item(0)->setSelected(true);
        // Splitting in the dialog and then cancelling must leave the list as it was.
        dialog.button_split->click();
        dialog.button_cancel->click();
    });
    ASSERT_EQ(Roots().size(), 2u);
    EXPECT_TRUE(Roots()[1]->record.IsMergeGroup);

    // Split and OK: the videos come back with the TaskIds they had as members.
    const std::int32_t memberId = Roots()[1]->children()[0]->record.TaskId;
    OpenMerge([](MergeDialog& dialog) {
        // setCurrentRow alone, without selecting the item, is enough for Split to act.
        dialog.groupList->setCurrentRow(0);
        dialog.button_split->click();
        EXPECT_EQ(dialog.ungroupedList->count(), 3);
        dialog.Button_OK->click();
    });
    rows = Roots();
    ASSERT_EQ(rows.size(), 3u);
    // The audio row stays at 0, so the first former member returns at index 1 with its member
    // TaskId.
    EXPECT_EQ(rows[1]->record.TaskId, memberId);
    EXPECT_FALSE(rows[1]->record.IsMergeGroup);
    EXPECT_EQ(rows[1]->record.Status, TaskStatus::Ready);
}

TEST_F(MergeWindowTest, TheMemberListTakesTheSelectionAndActivationRefreshesTheButtons) {
    // Four rows, with one video added twice, so one file stays ungrouped after three are merged.
    AddFiles({Media().video, Media().video2, Media().audio, Media().video});
    OpenMerge([](MergeDialog& dialog) {
        // Three members, unlike the two above, so one can be removed from the group.
        for (int i = 0; i < 3; ++i) dialog.ungroupedList->item(i)->setSelected(true);
        dialog.button_merge->click();
        ASSERT_EQ(dialog.memberList->count(), 3);
        ASSERT_EQ(dialog.groupList->selectedItems().size(), 1);
        // Clicking a member: no file and no group stays selected or current.
        dialog.ungroupedList->item(0)->setSelected(true);
        dialog.memberList->setFocus();
        dialog.memberList->setCurrentRow(1);
        EXPECT_TRUE(dialog.ungroupedList->selectedItems().isEmpty());
        EXPECT_TRUE(dialog.groupList->selectedItems().isEmpty());
        EXPECT_EQ(dialog.ungroupedList->currentRow(), -1);
        EXPECT_EQ(dialog.groupList->currentRow(), -1);
        EXPECT_EQ(dialog.memberList->count(), 3);
        EXPECT_TRUE(dialog.Button_up->isEnabled());
        EXPECT_TRUE(dialog.removeFromGroupButton->isEnabled());
        // With a member current and no group current, Split is disabled.
        EXPECT_FALSE(dialog.button_split->isEnabled());

        // The dialog becomes the active window again (after another window
        // had the activation): the activation handler sets the buttons.
        ASSERT_FALSE(dialog.isActiveWindow());
        // Reactivating the dialog runs its activation handler, which resets the buttons for no
        // member being current.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The short wait lets the widgets receive the activation events before the buttons are
        // read.
        QTest::qWait(50);  // the widgets hear of the activation a little later
        EXPECT_FALSE(dialog.Button_up->isEnabled());
        EXPECT_FALSE(dialog.button_down->isEnabled());
        EXPECT_TRUE(dialog.removeFromGroupButton->isEnabled());
        EXPECT_TRUE(dialog.addToGroupButton->isEnabled());
    });
}

TEST_F(MergeWindowTest, RenamingInPlace) {
    AddFiles({Media().video, Media().video2});
    OpenMerge([](MergeDialog& dialog) {
        dialog.ungroupedList->selectAll();
        dialog.button_merge->click();
        dialog.groupList->setCurrentRow(0);
        dialog.StartRenaming();
        ASSERT_TRUE(dialog.groupNameEdit->isVisible());
        const QRect item = dialog.groupList->visualItemRect(dialog.groupList->item(0));
        // The edit box lies over the group's row: 3 pixels below the row's top and 2 pixels
        // shorter than the row.
        EXPECT_EQ(dialog.groupNameEdit->y(), dialog.groupList->y() + item.top() + 3);
        EXPECT_EQ(dialog.groupNameEdit->height(), item.height() - 2);
        dialog.groupNameEdit->setText("Holiday");
        // Leaving the edit box commits its text to the group item and hides the box.
        dialog.OnGroupNameEditLeft();
        EXPECT_FALSE(dialog.groupNameEdit->isVisible());
        EXPECT_EQ(dialog.groupList->item(0)->text(), "Holiday");
        dialog.Button_OK->click();
    });
    ASSERT_EQ(Roots().size(), 1u);
    EXPECT_EQ(Roots()[0]->record.SourcePath, "Holiday");
    // After OK, the group row's source path and caption both take the new name.
    EXPECT_EQ(Roots()[0]->record.Caption, "Holiday");
}

}  // namespace
}  // namespace tessary::testing
