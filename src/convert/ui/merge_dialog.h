#pragma once

#include <QDialog>
#include <QPixmap>

#include "convert/merge/merge_lists.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tessary {

// The merge dialog ("Merge"): files in no group on the left, the groups and
// the members of the selected group on the right. It edits a MergeLists,
// which the main window fills before and reads after a modal showing; the
// rules of every list operation live there.
class MergeDialog : public QDialog {
public:
    explicit MergeDialog(QWidget* parent = nullptr);

    MergeLists& Lists() { return lists_; }
    // The pictures the items are drawn with: a file, and a group.
    void SetPictures(const QPixmap& file, const QPixmap& group);
    // Shows the lists as they are now (after Lists().Fill).
    void ShowLists();

    // Controls, named as the rest of the program refers to them.
    QListWidget* ungroupedList;
    QListWidget* groupList;
    QListWidget* memberList;
    QToolButton* addToGroupButton;
    QToolButton* removeFromGroupButton;
    QPushButton* button_merge;
    QPushButton* button_split;
    QPushButton* Button_up;
    QPushButton* button_down;
    QPushButton* Button_OK;
    QPushButton* button_cancel;
    QLineEdit* groupNameEdit;

    // Handlers.
    void FormActivate();
    void OnUngroupedListClicked();
    void OnUngroupedListEntered();
    void OnGroupListClicked();
    void OnGroupListEntered();
    void OnMemberListClicked();
    void button_mergeClick();
    void button_splitClick();
    void OnAddToGroupClicked();
    void OnRemoveFromGroupClicked();
    void Button_upClick();
    void button_downClick();
    // Opens groupNameEdit over the selected group (double click, Enter, F2).
    void StartRenaming();
    // groupNameEdit left: its text becomes the selected group's name.
    void OnGroupNameEditLeft();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefillFiles();
    void RefillGroups();
    void RefillMembers();
    std::vector<int> SelectedFiles() const;
    int SelectedRow(QListWidget* list) const;

    MergeLists lists_;
    QPixmap filePicture_;
    QPixmap groupPicture_;
    bool editing_ = false;
};

}  // namespace tessary
