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
class TForm_Merge : public QDialog {
public:
    explicit TForm_Merge(QWidget* parent = nullptr);

    MergeLists& Lists() { return lists_; }
    // The pictures the items are drawn with: a file, and a group.
    void SetPictures(const QPixmap& file, const QPixmap& group);
    // Shows the lists as they are now (after Lists().Fill).
    void ShowLists();

    // Controls, named as the rest of the program refers to them.
    QListWidget* ListBox1;
    QListWidget* ListBox2;
    QListWidget* ListBox3;
    QToolButton* YCLButton_1;
    QToolButton* YCLButton2;
    QPushButton* button_merge;
    QPushButton* button_split;
    QPushButton* Button_up;
    QPushButton* button_down;
    QPushButton* Button_OK;
    QPushButton* button_cancel;
    QLineEdit* Edit1;

    // Handlers.
    void FormActivate();
    void ListBox1Click();
    void ListBox1Enter();
    void ListBox2Click();
    void ListBox2Enter();
    void ListBox3Click();
    void button_mergeClick();
    void button_splitClick();
    void YCLButton_1Click();
    void YCLButton2Click();
    void Button_upClick();
    void button_downClick();
    // Opens Edit1 over the selected group (double click, Enter, F2).
    void StartRenaming();
    // Edit1 left: its text becomes the selected group's name.
    void Edit1Exit();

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
