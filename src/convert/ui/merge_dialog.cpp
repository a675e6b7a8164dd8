/*
 * Shows and edits the three lists of a MergeLists: ungroupedList (the only one that allows several
 * selected rows), groupList, and memberList, which shows the files of the group last picked in
 * groupList. Each action calls one MergeLists operation, then refills the affected lists from its
 * UngroupedFiles, GroupNames and MemberFiles vectors. Most handlers also set which buttons are
 * enabled, from the selection and the item counts. Focus entering a list clears the other two
 * lists' selections, so only one list drives the buttons at a time. Group names are edited in
 * groupNameEdit, which is laid over the selected group's row; editing_ guards that edit against
 * being committed twice.
 */
#include "convert/ui/merge_dialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace tessary {
namespace {

// Every row is 20 pixels high: the 16-pixel picture drawn at y = 2 leaves 2 pixels below it.
constexpr int kItemHeight = 20;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Draws an item as the lists of this dialog show them: the picture at (5, 2)
// of the item and its text from x = 25, y = 3.
class PictureItemDelegate : public QStyledItemDelegate {
public:
    // Holds the address of a dialog member, not a copy, so pictures given later through
    // SetPictures are drawn without touching the delegate.
    PictureItemDelegate(const QPixmap* picture, QObject* parent) : QStyledItemDelegate(parent), picture_(picture) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        // The delegate paints the whole row itself, background included, and uses no style
        // drawing.
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        if (picture_ && !picture_->isNull()) {
            painter->drawPixmap(QRect(option.rect.left() + 5, option.rect.top() + 2, 16, 16), *picture_);
        }
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        // The text area starts 25 pixels in, after the picture, and stops 2 pixels short of the
        // right edge (25 + 2 = 27).
        const QRect text(option.rect.left() + 25, option.rect.top() + 3, option.rect.width() - 27,
                         option.rect.height() - 3);
        // ElideLeft drops characters from the start and puts an ellipsis there, so the end of a
        // long path, which holds the file name, stays visible.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideLeft, text.width()));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only the height is fixed; the width comes from the base delegate.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }

private:
    const QPixmap* picture_;
};

QListWidget* MakeList(QWidget* parent, const char* name, const QRect& geometry, bool several) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setGeometry(geometry);
    // The argument decides between several rows (Ctrl and Shift extend the selection) and exactly
    // one row.
    list->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    // Long paths are shortened at their start, so the file name shows.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

QToolButton* MakeArrow(QWidget* parent, const char* name, Qt::ArrowType arrow, const QRect& geometry,
                       const char* tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setGeometry(geometry);
    button->setToolTip(QString::fromLatin1(tip));
    return button;
}

// Blocking signals stops clear() and addItem from firing itemSelectionChanged, so no click handler
// runs on a half-filled list. After a refill no row is selected.
void FillList(QListWidget* list, const std::vector<std::string>& items) {
    const QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& item : items) list->addItem(Q(item));
}

}  // namespace

MergeDialog::MergeDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("mergeDialog");
    setWindowTitle("Merge");
    setFixedSize(688, 436);
    setModal(true);

    auto* filesCaption = new QLabel("Files:", this);
    filesCaption->setGeometry(12, 8, 280, 18);
    auto* groupsCaption = new QLabel("Merge groups:", this);
    groupsCaption->setGeometry(396, 8, 280, 18);
    auto* membersCaption = new QLabel("Files of the selected group, in merge order:", this);
    membersCaption->setGeometry(396, 162, 280, 18);

    ungroupedList = MakeList(this, "ungroupedList", QRect(12, 28, 280, 350), true);
    groupList = MakeList(this, "groupList", QRect(396, 28, 280, 128), false);
    memberList = MakeList(this, "memberList", QRect(396, 182, 280, 196), false);
    ungroupedList->setItemDelegate(new PictureItemDelegate(&filePicture_, ungroupedList));
    groupList->setItemDelegate(new PictureItemDelegate(&groupPicture_, groupList));
    memberList->setItemDelegate(new PictureItemDelegate(&filePicture_, memberList));
    // Group names are never edited inside the list itself; renaming goes through groupNameEdit.
    groupList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    addToGroupButton = MakeArrow(this, "addToGroupButton", Qt::RightArrow, QRect(314, 196, 60, 30),
                            "Add the selected files to the group");
    removeFromGroupButton = MakeArrow(this, "removeFromGroupButton", Qt::LeftArrow, QRect(314, 236, 60, 30),
                           "Take the selected file out of the group");
    button_merge = MakeButton(this, "button_merge", "Merge", QRect(12, 392, 90, 30));
    button_split = MakeButton(this, "button_split", "Split", QRect(108, 392, 90, 30));
    Button_up = MakeButton(this, "Button_up", "Move Up", QRect(396, 392, 78, 30));
    button_down = MakeButton(this, "button_down", "Move Down", QRect(478, 392, 84, 30));
    Button_OK = MakeButton(this, "Button_OK", "OK", QRect(568, 392, 52, 30));
    button_cancel = MakeButton(this, "button_cancel", "Cancel", QRect(624, 392, 52, 30));
    // With no default or auto-default button, pressing Enter inside a list presses no button.
    Button_OK->setDefault(false);
    Button_OK->setAutoDefault(false);
    for (QPushButton* button : {button_merge, button_split, Button_up, button_down, button_cancel}) {
        button->setAutoDefault(false);
    }

    groupNameEdit = new QLineEdit(this);
    groupNameEdit->setObjectName("groupNameEdit");
    groupNameEdit->setFrame(false);
    groupNameEdit->hide();

    // Every action button starts disabled; FormActivate enables them as the lists allow once the
    // dialog shows.
    for (QWidget* button : {static_cast<QWidget*>(addToGroupButton), static_cast<QWidget*>(removeFromGroupButton),
                            static_cast<QWidget*>(button_merge), static_cast<QWidget*>(button_split),
                            static_cast<QWidget*>(Button_up), static_cast<QWidget*>(button_down)}) {
        button->setEnabled(false);
    }

    // itemSelectionChanged fires on mouse and keyboard selection, and on programmatic selection
    // unless signals are blocked.
    connect(ungroupedList, &QListWidget::itemSelectionChanged, this, [this] { OnUngroupedListClicked(); });
    connect(groupList, &QListWidget::itemSelectionChanged, this, [this] { OnGroupListClicked(); });
    connect(memberList, &QListWidget::itemSelectionChanged, this, [this] { OnMemberListClicked(); });
    connect(groupList, &QListWidget::itemDoubleClicked, this, [this] { StartRenaming(); });
    connect(button_merge, &QPushButton::clicked, this, [this] { button_mergeClick(); });
    connect(button_split, &QPushButton::clicked, this, [this] { button_splitClick(); });
    connect(addToGroupButton, &QToolButton::clicked, this, [this] { OnAddToGroupClicked(); });
    connect(removeFromGroupButton, &QToolButton::clicked, this, [this] { OnRemoveFromGroupClicked(); });
    connect(Button_up, &QPushButton::clicked, this, [this] { Button_upClick(); });
    connect(button_down, &QPushButton::clicked, this, [this] { button_downClick(); });
    connect(Button_OK, &QPushButton::clicked, this, [this] {
        // A rename that is still open is committed first, so the typed name is in lists_ when the
        // caller reads it after accept.
        if (editing_) OnGroupNameEditLeft();
        accept();
    });
    connect(button_cancel, &QPushButton::clicked, this, [this] {
        // editing_ is cleared before the hide, so the focus-out from hiding returns early in
        // OnGroupNameEditLeft and the typed name is dropped.
        editing_ = false;
        groupNameEdit->hide();
        reject();
    });
    // The filter handles focus entering each list, Enter and F2 on the group list, and focus and
    // keys on the edit.
    ungroupedList->installEventFilter(this);
    groupList->installEventFilter(this);
    memberList->installEventFilter(this);
    groupNameEdit->installEventFilter(this);
}

void MergeDialog::SetPictures(const QPixmap& file, const QPixmap& group) {
    filePicture_ = file;
    groupPicture_ = group;
}

void MergeDialog::ShowLists() {
    // Any open rename is dropped without being saved.
    editing_ = false;
    groupNameEdit->hide();
    RefillFiles();
    RefillGroups();
    RefillMembers();
}

void MergeDialog::RefillFiles() { FillList(ungroupedList, lists_.UngroupedFiles); }
void MergeDialog::RefillGroups() { FillList(groupList, lists_.GroupNames); }
void MergeDialog::RefillMembers() { FillList(memberList, lists_.MemberFiles); }

// Returns the selected rows in ascending order; the vector is empty when no row is selected.
std::vector<int> MergeDialog::SelectedFiles() const {
    std::vector<int> rows;
    for (int i = 0; i < ungroupedList->count(); ++i) {
        if (ungroupedList->item(i)->isSelected()) rows.push_back(i);
    }
    return rows;
}

// Returns the first selected row, or -1 when none is selected.
int MergeDialog::SelectedRow(QListWidget* list) const {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) return i;
    }
    return -1;
}

void MergeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void MergeDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Each time the dialog becomes the active window again.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) FormActivate();
}

void MergeDialog::FormActivate() {
    Button_up->setEnabled(false);
    button_down->setEnabled(false);
    button_merge->setEnabled(SelectedFiles().size() >= 2);
    removeFromGroupButton->setEnabled(memberList->count() >= 3);
    addToGroupButton->setEnabled(memberList->count() > 0 && ungroupedList->count() > 0);
    button_split->setEnabled(SelectedRow(groupList) >= 0);
}

void MergeDialog::OnUngroupedListClicked() {
    const std::size_t selected = SelectedFiles().size();
    button_merge->setEnabled(selected >= 2);
    addToGroupButton->setEnabled(selected >= 1 && memberList->count() > 0);
}

void MergeDialog::OnUngroupedListEntered() {
    {
        // Clearing memberList would otherwise fire OnMemberListClicked, which would clear
        // ungroupedList as well and reset the buttons.
        const QSignalBlocker groups(groupList);
        const QSignalBlocker members(memberList);
        groupList->clearSelection();
        memberList->clearSelection();
    }
    // This checks the current row rather than the selection, because focus can arrive before
    // anything is selected.
    addToGroupButton->setEnabled(memberList->count() > 0 && ungroupedList->count() > 0 && ungroupedList->currentRow() >= 0);
    Button_up->setEnabled(false);
    button_down->setEnabled(false);
    removeFromGroupButton->setEnabled(false);
    button_split->setEnabled(false);
    button_merge->setEnabled(SelectedFiles().size() >= 2);
}

void MergeDialog::OnGroupListClicked() {
    button_split->setEnabled(false);
    const int g = SelectedRow(groupList);
    // When no group is selected, memberList keeps showing the members of the group shown before.
    if (g < 0) return;
    lists_.SelectGroup(g);
    RefillMembers();
    button_split->setEnabled(true);
}

void MergeDialog::OnGroupListEntered() {
    {
        const QSignalBlocker files(ungroupedList);
        const QSignalBlocker members(memberList);
        ungroupedList->clearSelection();
        memberList->clearSelection();
    }
    button_split->setEnabled(SelectedRow(groupList) >= 0);
    for (QWidget* button : {static_cast<QWidget*>(Button_up), static_cast<QWidget*>(button_down),
                            static_cast<QWidget*>(button_merge), static_cast<QWidget*>(removeFromGroupButton),
                            static_cast<QWidget*>(addToGroupButton)}) {
        button->setEnabled(false);
    }
}

void MergeDialog::OnMemberListClicked() {
    {
        const QSignalBlocker files(ungroupedList);
        const QSignalBlocker groups(groupList);
        ungroupedList->clearSelection();
        // NoUpdate removes the current row without selecting anything, so keyboard focus in these
        // lists points at no item.
        ungroupedList->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        // No current group either: the group list shows nothing selected
        // (the members stay those of the current group).
        groupList->clearSelection();
        groupList->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    }
    const int m = SelectedRow(memberList);
    const int count = memberList->count();
    // With 4 members, row 0 enables only Down, row 3 enables only Up, and rows 1 and 2 enable
    // both.
    Button_up->setEnabled(m > 0);
    button_down->setEnabled(m >= 0 && m < count - 1);
    button_merge->setEnabled(false);
    button_split->setEnabled(false);
    removeFromGroupButton->setEnabled(m >= 0 && count >= 3);
    addToGroupButton->setEnabled(false);
}

void MergeDialog::button_mergeClick() {
    const int g = lists_.MergeFiles(SelectedFiles());
    // A negative result refills nothing and leaves the buttons as they were.
    if (g < 0) return;
    RefillFiles();
    RefillGroups();
    RefillMembers();
    groupList->setFocus();
    // In a single-selection list this selects row g. Its selection signal runs OnGroupListClicked,
    // which selects the new group in lists_ and shows its members.
    groupList->setCurrentRow(g);
    // Called explicitly because setFocus may not deliver FocusIn while the window is inactive.
    OnGroupListEntered();
    button_split->setEnabled(true);
}

void MergeDialog::button_splitClick() {
    const int g = SelectedRow(groupList);
    if (g < 0) return;
    // The member list then shows whatever MemberFiles holds after the split.
    lists_.Split(g);
    RefillFiles();
    RefillGroups();
    RefillMembers();
    button_split->setEnabled(false);
}

void MergeDialog::OnAddToGroupClicked() {
    if (lists_.CurrentGroup < 0) return;
    const int current = ungroupedList->currentRow();
    if (!lists_.AddToCurrentGroup(SelectedFiles())) return;
    RefillFiles();
    RefillMembers();
    if (ungroupedList->count() == 0) {
        addToGroupButton->setEnabled(false);
        return;
    }
    // The former current row is kept where it still exists. Otherwise the last row is chosen: row
    // 5 with three files left becomes row 2.
    const int row = current >= 0 && current < ungroupedList->count() ? current : ungroupedList->count() - 1;
    ungroupedList->setCurrentRow(row);
}

void MergeDialog::OnRemoveFromGroupClicked() {
    if (lists_.CurrentGroup < 0) return;
    if (!lists_.RemoveMember(SelectedRow(memberList))) return;
    RefillFiles();
    RefillMembers();
    // The selection is reset with signals blocked so that OnMemberListClicked does not recompute
    // the buttons. The unblocked clearSelection that follows runs OnUngroupedListClicked, which
    // disables Merge and Add.
    if (memberList->count() < 3) removeFromGroupButton->setEnabled(false);
    {
        const QSignalBlocker members(memberList);
        memberList->setCurrentRow(memberList->count() - 1);
    }
    ungroupedList->clearSelection();
}

void MergeDialog::Button_upClick() {
    const int m = SelectedRow(memberList);
    if (m <= 0) return;
    // MoveMember returns the member's new row. Selecting that row runs OnMemberListClicked, which
    // sets Up and Down for the new position.
    const int moved = lists_.MoveMember(m, -1);
    RefillMembers();
    memberList->setCurrentRow(moved);
}

void MergeDialog::button_downClick() {
    const int m = SelectedRow(memberList);
    if (m < 0 || m >= memberList->count() - 1) return;
    const int moved = lists_.MoveMember(m, +1);
    RefillMembers();
    memberList->setCurrentRow(moved);
}

void MergeDialog::StartRenaming() {
    const int g = SelectedRow(groupList);
    // A second request while an edit is already open is ignored.
    if (g < 0 || editing_) return;
    const QRect item = groupList->visualItemRect(groupList->item(g));
    // Over the item, inside the list's frame.
    groupNameEdit->setGeometry(groupList->x() + item.left() + 2, groupList->y() + item.top() + 3,
                       groupList->viewport()->width() - 3, item.height() - 2);
    groupNameEdit->setText(groupList->item(g)->text());
    editing_ = true;
    groupNameEdit->show();
    groupNameEdit->raise();
    groupNameEdit->setFocus();
    groupNameEdit->selectAll();
}

void MergeDialog::OnGroupNameEditLeft() {
    if (!editing_) return;
    // editing_ is cleared first because the hide and setFocus below move focus out of the edit,
    // which calls this method again; that second call then returns at once.
    editing_ = false;
    const int g = SelectedRow(groupList);
    if (g >= 0) {
        lists_.Rename(g, groupNameEdit->text().toStdString());
        groupList->item(g)->setText(groupNameEdit->text());
    }
    groupNameEdit->hide();
    groupList->setFocus();
}

bool MergeDialog::eventFilter(QObject* watched, QEvent* event) {
    // Focus entering a list: not when the window as a whole becomes active
    // again (the activation handler sets the buttons then).
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        if (watched == ungroupedList) OnUngroupedListEntered();
        else if (watched == groupList) OnGroupListEntered();
        else if (watched == memberList) OnMemberListClicked();
    } else if (event->type() == QEvent::FocusOut && watched == groupNameEdit) {
        OnGroupNameEditLeft();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == groupList && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2)) {
            StartRenaming();
            // Returning true consumes the key, so the list's own handling of Enter does not run.
            return true;
        }
        // Enter commits the name. Up and Down also commit it, instead of moving the cursor inside
        // the edit.
        if (watched == groupNameEdit && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
                                 key == Qt::Key_Down)) {
            OnGroupNameEditLeft();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessary
