/*
 * A fixed-size modal dialog for building merge groups out of a list of files. It shows the files,
 * the groups and the members of the current group in merge order. Every change goes through
 * lists_, whose ListBox1..3 vectors and CurrentGroup hold the data, and the affected QListWidgets
 * are then refilled from it instead of being edited item by item. Selection and focus handlers
 * switch the buttons so that only actions fitting the list in use are offered. A group is renamed
 * through a hidden line edit laid over its item and committed on focus loss, Return, Enter, Up,
 * Down or OK.
 */
#include "convert/ui/TForm_Merge.h"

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

// Every item row is this tall; the delegate's 16-pixel picture at y 2 leaves 2 pixels below it.
constexpr int kItemHeight = 20;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Draws an item as the lists of this dialog show them: the picture at (5, 2)
// of the item and its text from x = 25, y = 3.
class PictureItemDelegate : public QStyledItemDelegate {
public:
    // Holds a pointer to the dialog's pixmap, so pictures given later through SetPictures show
    // without a new delegate.
    PictureItemDelegate(const QPixmap* picture, QObject* parent) : QStyledItemDelegate(parent), picture_(picture) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        // The background is filled by hand, with the palette's highlight when the item is
        // selected.
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        if (picture_ && !picture_->isNull()) {
            painter->drawPixmap(QRect(option.rect.left() + 5, option.rect.top() + 2, 16, 16), *picture_);
        }
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        const QRect text(option.rect.left() + 25, option.rect.top() + 3, option.rect.width() - 27,
                         option.rect.height() - 3);
        // ElideLeft cuts the start of a long text, so the file name at the end of a path stays
        // visible. The 27 pixels taken off the width are the 25 to the text plus a 2-pixel right
        // margin.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideLeft, text.width()));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The fixed height matches setUniformItemSizes in MakeList.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }

private:
    const QPixmap* picture_;
};

QListWidget* MakeList(QWidget* parent, const char* name, const QRect& geometry, bool several) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setGeometry(geometry);
    // The files list takes Shift and Ctrl ranges; the group and member lists take one item.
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

void FillList(QListWidget* list, const std::vector<std::string>& items) {
    // The blocker stops clear and addItem from emitting itemSelectionChanged, so no Click handler
    // runs while a list is rebuilt. Refilling drops the selection.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& item : items) list->addItem(Q(item));
}

}  // namespace

TForm_Merge::TForm_Merge(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Form_Merge");
    setWindowTitle("Merge");
    setFixedSize(688, 436);
    setModal(true);

    auto* filesCaption = new QLabel("Files:", this);
    filesCaption->setGeometry(12, 8, 280, 18);
    auto* groupsCaption = new QLabel("Merge groups:", this);
    groupsCaption->setGeometry(396, 8, 280, 18);
    auto* membersCaption = new QLabel("Files of the selected group, in merge order:", this);
    membersCaption->setGeometry(396, 162, 280, 18);

    ListBox1 = MakeList(this, "ListBox1", QRect(12, 28, 280, 350), true);
    ListBox2 = MakeList(this, "ListBox2", QRect(396, 28, 280, 128), false);
    ListBox3 = MakeList(this, "ListBox3", QRect(396, 182, 280, 196), false);
    ListBox1->setItemDelegate(new PictureItemDelegate(&filePicture_, ListBox1));
    ListBox2->setItemDelegate(new PictureItemDelegate(&groupPicture_, ListBox2));
    ListBox3->setItemDelegate(new PictureItemDelegate(&filePicture_, ListBox3));
    // Group names are never edited in the list itself; renaming goes through Edit1.
    ListBox2->setEditTriggers(QAbstractItemView::NoEditTriggers);

    YCLButton_1 = MakeArrow(this, "YCLButton_1", Qt::RightArrow, QRect(314, 196, 60, 30),
                            "Add the selected files to the group");
    YCLButton2 = MakeArrow(this, "YCLButton2", Qt::LeftArrow, QRect(314, 236, 60, 30),
                           "Take the selected file out of the group");
    button_merge = MakeButton(this, "button_merge", "Merge", QRect(12, 392, 90, 30));
    button_split = MakeButton(this, "button_split", "Split", QRect(108, 392, 90, 30));
    Button_up = MakeButton(this, "Button_up", "Move Up", QRect(396, 392, 78, 30));
    button_down = MakeButton(this, "button_down", "Move Down", QRect(478, 392, 84, 30));
    Button_OK = MakeButton(this, "Button_OK", "OK", QRect(568, 392, 52, 30));
    button_cancel = MakeButton(this, "button_cancel", "Cancel", QRect(624, 392, 52, 30));
    // No button is the default, so Return in a list or in the edit does not press OK. The event
    // filter gives Return to renaming instead.
    Button_OK->setDefault(false);
    Button_OK->setAutoDefault(false);
    for (QPushButton* button : {button_merge, button_split, Button_up, button_down, button_cancel}) {
        button->setAutoDefault(false);
    }

    // The rename field stays hidden until StartRenaming lays it over a group item.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setFrame(false);
    Edit1->hide();

    for (QWidget* button : {static_cast<QWidget*>(YCLButton_1), static_cast<QWidget*>(YCLButton2),
                            static_cast<QWidget*>(button_merge), static_cast<QWidget*>(button_split),
                            static_cast<QWidget*>(Button_up), static_cast<QWidget*>(button_down)}) {
        // Every action starts disabled; FormActivate sets them when the dialog shows.
        button->setEnabled(false);
    }

    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, [this] { ListBox2Click(); });
    connect(ListBox3, &QListWidget::itemSelectionChanged, this, [this] { ListBox3Click(); });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { StartRenaming(); });
    connect(button_merge, &QPushButton::clicked, this, [this] { button_mergeClick(); });
    connect(button_split, &QPushButton::clicked, this, [this] { button_splitClick(); });
    connect(YCLButton_1, &QToolButton::clicked, this, [this] { YCLButton_1Click(); });
    connect(YCLButton2, &QToolButton::clicked, this, [this] { YCLButton2Click(); });
    connect(Button_up, &QPushButton::clicked, this, [this] { Button_upClick(); });
    connect(button_down, &QPushButton::clicked, this, [this] { button_downClick(); });
    connect(Button_OK, &QPushButton::clicked, this, [this] {
        // An open rename is committed first, so OK keeps the typed name.
        if (editing_) Edit1Exit();
        accept();
    });
    connect(button_cancel, &QPushButton::clicked, this, [this] {
        // editing_ is cleared before hide, so the FocusOut sent by hiding finds Edit1Exit with
        // nothing to commit and the typed name is dropped.
        editing_ = false;
        Edit1->hide();
        reject();
    });
    ListBox1->installEventFilter(this);
    ListBox2->installEventFilter(this);
    ListBox3->installEventFilter(this);
    Edit1->installEventFilter(this);
}

void TForm_Merge::SetPictures(const QPixmap& file, const QPixmap& group) {
    // The delegates point at these members, so the next repaint uses the new pictures.
    filePicture_ = file;
    groupPicture_ = group;
}

void TForm_Merge::ShowLists() {
    // A rename left open from earlier is dropped, neither committed nor left visible.
    editing_ = false;
    Edit1->hide();
    RefillFiles();
    RefillGroups();
    RefillMembers();
}

void TForm_Merge::RefillFiles() { FillList(ListBox1, lists_.ListBox1); }
void TForm_Merge::RefillGroups() { FillList(ListBox2, lists_.ListBox2); }
void TForm_Merge::RefillMembers() { FillList(ListBox3, lists_.ListBox3); }

// The indices are ascending, as MergeFiles and AddToCurrentGroup take them.
std::vector<int> TForm_Merge::SelectedFiles() const {
    std::vector<int> rows;
    for (int i = 0; i < ListBox1->count(); ++i) {
        if (ListBox1->item(i)->isSelected()) rows.push_back(i);
    }
    return rows;
}

// Gives the first selected row, or -1 when none is selected.
int TForm_Merge::SelectedRow(QListWidget* list) const {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) return i;
    }
    return -1;
}

void TForm_Merge::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TForm_Merge::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Each time the dialog becomes the active window again.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) FormActivate();
}

void TForm_Merge::FormActivate() {
    // The move buttons stay off until a member is picked. Merge needs two selected files. Taking
    // out needs three members, so two remain. Adding needs a group on show and files to add.
    Button_up->setEnabled(false);
    button_down->setEnabled(false);
    button_merge->setEnabled(SelectedFiles().size() >= 2);
    YCLButton2->setEnabled(ListBox3->count() >= 3);
    YCLButton_1->setEnabled(ListBox3->count() > 0 && ListBox1->count() > 0);
    button_split->setEnabled(SelectedRow(ListBox2) >= 0);
}

void TForm_Merge::ListBox1Click() {
    const std::size_t selected = SelectedFiles().size();
    // Example: two selected files enable Merge; one file, with a group's members shown, enables
    // only the add arrow.
    button_merge->setEnabled(selected >= 2);
    YCLButton_1->setEnabled(selected >= 1 && ListBox3->count() > 0);
}

void TForm_Merge::ListBox1Enter() {
    {
        // Blocked so that clearing does not run ListBox2Click, which would change the current
        // group, or ListBox3Click, which would clear this list's selection.
        const QSignalBlocker groups(ListBox2);
        const QSignalBlocker members(ListBox3);
        ListBox2->clearSelection();
        ListBox3->clearSelection();
    }
    // Unlike a click, focus alone may arrive with no current file.
    YCLButton_1->setEnabled(ListBox3->count() > 0 && ListBox1->count() > 0 && ListBox1->currentRow() >= 0);
    Button_up->setEnabled(false);
    button_down->setEnabled(false);
    YCLButton2->setEnabled(false);
    button_split->setEnabled(false);
    button_merge->setEnabled(SelectedFiles().size() >= 2);
}

void TForm_Merge::ListBox2Click() {
    button_split->setEnabled(false);
    const int g = SelectedRow(ListBox2);
    // Without a selected group, split stays off and the member list keeps what it showed.
    if (g < 0) return;
    lists_.SelectGroup(g);
    RefillMembers();
    button_split->setEnabled(true);
}

void TForm_Merge::ListBox2Enter() {
    {
        const QSignalBlocker files(ListBox1);
        const QSignalBlocker members(ListBox3);
        ListBox1->clearSelection();
        ListBox3->clearSelection();
    }
    button_split->setEnabled(SelectedRow(ListBox2) >= 0);
    for (QWidget* button : {static_cast<QWidget*>(Button_up), static_cast<QWidget*>(button_down),
                            static_cast<QWidget*>(button_merge), static_cast<QWidget*>(YCLButton2),
                            static_cast<QWidget*>(YCLButton_1)}) {
        button->setEnabled(false);
    }
}

void TForm_Merge::ListBox3Click() {
    {
        const QSignalBlocker files(ListBox1);
        const QSignalBlocker groups(ListBox2);
        ListBox1->clearSelection();
        // NoUpdate drops the current item without touching the selection, so neither list keeps a
        // current row.
        ListBox1->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        // No current group either: the group list shows nothing selected
        // (the members stay those of the current group).
        ListBox2->clearSelection();
        ListBox2->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    }
    const int m = SelectedRow(ListBox3);
    const int count = ListBox3->count();
    Button_up->setEnabled(m > 0);
    // Example: with 4 members and m = 2 both moves are on; with m = 3 only Up is.
    button_down->setEnabled(m >= 0 && m < count - 1);
    button_merge->setEnabled(false);
    button_split->setEnabled(false);
    YCLButton2->setEnabled(m >= 0 && count >= 3);
    YCLButton_1->setEnabled(false);
}

void TForm_Merge::button_mergeClick() {
    // MergeFiles gives the new group's index, or below zero when nothing was merged.
    const int g = lists_.MergeFiles(SelectedFiles());
    if (g < 0) return;
    RefillFiles();
    RefillGroups();
    RefillMembers();
    ListBox2->setFocus();
    // setCurrentRow emits itemSelectionChanged, so ListBox2Click makes the new group current and
    // lists its members. ListBox2Enter then clears the other lists and turns the buttons off, and
    // split comes back on.
    ListBox2->setCurrentRow(g);
    ListBox2Enter();
    button_split->setEnabled(true);
}

void TForm_Merge::button_splitClick() {
    const int g = SelectedRow(ListBox2);
    if (g < 0) return;
    // All three lists are refilled after Split.
    lists_.Split(g);
    RefillFiles();
    RefillGroups();
    RefillMembers();
    button_split->setEnabled(false);
}

void TForm_Merge::YCLButton_1Click() {
    if (lists_.CurrentGroup < 0) return;
    // The current row is read before the refill resets it, then restored, or moved to the last row
    // when fewer files remain. Example: row 5 with 4 files left selects row 3.
    const int current = ListBox1->currentRow();
    if (!lists_.AddToCurrentGroup(SelectedFiles())) return;
    RefillFiles();
    RefillMembers();
    if (ListBox1->count() == 0) {
        YCLButton_1->setEnabled(false);
        return;
    }
    const int row = current >= 0 && current < ListBox1->count() ? current : ListBox1->count() - 1;
    ListBox1->setCurrentRow(row);
}

void TForm_Merge::YCLButton2Click() {
    if (lists_.CurrentGroup < 0) return;
    if (!lists_.RemoveMember(SelectedRow(ListBox3))) return;
    RefillFiles();
    RefillMembers();
    // With fewer than three members, taking one out would leave fewer than two.
    if (ListBox3->count() < 3) YCLButton2->setEnabled(false);
    {
        // Blocked so selecting the last member does not run ListBox3Click and change the buttons.
        const QSignalBlocker members(ListBox3);
        ListBox3->setCurrentRow(ListBox3->count() - 1);
    }
    ListBox1->clearSelection();
}

void TForm_Merge::Button_upClick() {
    const int m = SelectedRow(ListBox3);
    if (m <= 0) return;
    // MoveMember gives the member's new index, which is selected again after the refill.
    const int moved = lists_.MoveMember(m, -1);
    RefillMembers();
    ListBox3->setCurrentRow(moved);
}

void TForm_Merge::button_downClick() {
    const int m = SelectedRow(ListBox3);
    if (m < 0 || m >= ListBox3->count() - 1) return;
    const int moved = lists_.MoveMember(m, +1);
    RefillMembers();
    ListBox3->setCurrentRow(moved);
}

void TForm_Merge::StartRenaming() {
    const int g = SelectedRow(ListBox2);
    // Does nothing while an edit is open, so a second Return or double-click does not restart it.
    if (g < 0 || editing_) return;
    const QRect item = ListBox2->visualItemRect(ListBox2->item(g));
    // Over the item, inside the list's frame.
    Edit1->setGeometry(ListBox2->x() + item.left() + 2, ListBox2->y() + item.top() + 3,
                       ListBox2->viewport()->width() - 3, item.height() - 2);
    Edit1->setText(ListBox2->item(g)->text());
    editing_ = true;
    Edit1->show();
    Edit1->raise();
    Edit1->setFocus();
    Edit1->selectAll();
}

void TForm_Merge::Edit1Exit() {
    if (!editing_) return;
    // Cleared first because hiding Edit1 and moving focus send a FocusOut that calls this again.
    // With no selected group, the typed text is dropped.
    editing_ = false;
    const int g = SelectedRow(ListBox2);
    if (g >= 0) {
        lists_.Rename(g, Edit1->text().toStdString());
        ListBox2->item(g)->setText(Edit1->text());
    }
    Edit1->hide();
    ListBox2->setFocus();
}

bool TForm_Merge::eventFilter(QObject* watched, QEvent* event) {
    // Focus entering a list: not when the window as a whole becomes active
    // again (the activation handler sets the buttons then).
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        // Focus entering the member list runs ListBox3Click, which clears the other two lists.
        if (watched == ListBox1) ListBox1Enter();
        else if (watched == ListBox2) ListBox2Enter();
        else if (watched == ListBox3) ListBox3Click();
    } else if (event->type() == QEvent::FocusOut && watched == Edit1) {
        Edit1Exit();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == ListBox2 && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2)) {
            StartRenaming();
            return true;
        }
        // Up and Down commit the name like Return does.
        if (watched == Edit1 && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
                                 key == Qt::Key_Down)) {
            Edit1Exit();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessary
