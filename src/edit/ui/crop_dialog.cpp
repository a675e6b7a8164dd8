/*
 * The crop dialog: four edge fields and a read-only size pair under the preview dialog's two
 * picture boxes. Execute clears the result, and FormActivate notes the task's stored selection and
 * opens the preview. Once the file is open, ShowOpened sets both pictures, restores or defaults
 * the selection, ranges the fields and starts the preview. Refresh turns the typed edges, or else
 * the box selection, into source edges, writes them to the fields and copies that rectangle of the
 * shown frame into the right box. BusyFlag is raised around every write the dialog makes to the
 * edge fields, so EditChange ignores those writes.
 */
#include "edit/ui/crop_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "core/task_record.h"
#include "edit/ui/picture_box.h"

namespace tessary {
namespace {

QLabel* Label(QWidget* owner, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, owner);
    label->setGeometry(geometry);
    return label;
}

// The rectangle left, top, right, bottom (picture lines, top first) of frame.
void CopyRectangle(const BgrBitmap& frame, const PixelRect& r, BgrBitmap& target) {
    // An empty or inverted rectangle still gives a target of at least one pixel each way, so the
    // target is never empty.
    const int width = std::max(r.width(), 1);
    const int height = std::max(r.height(), 1);
    // The target is resized only when its size differs, so refreshes at one size reuse its pixels.
    if (target.width() != width || target.height() != height) target.Resize(width, height);
    // The corner is clamped into the frame and the span is cut to what lies inside it; target
    // pixels beyond the frame keep what they held. For example, a frame 640 wide with left 600 and
    // width 100 copies 40 columns.
    const int left = std::clamp(r.left, 0, frame.width());
    const int top = std::clamp(r.top, 0, frame.height());
    const int columns = std::clamp(r.width(), 0, frame.width() - left);
    const int lines = std::clamp(r.height(), 0, frame.height() - top);
    for (int y = 0; y < lines; ++y) {
        // Three bytes per pixel, so column left starts at byte 3*left. Lines are copied one at a
        // time because the frame's lines and the target's lines differ in length.
        std::memcpy(target.Line(y), frame.Line(top + y) + 3 * static_cast<std::size_t>(left),
                    3 * static_cast<std::size_t>(columns));
    }
}

}  // namespace

CropDialog::CropDialog(QWidget* parent)
    : TPreviewDialog("cropDialog", "Crop", QSize(615, 365), 12, parent) {
    AddPreviewCheck(QRect(15, 228, 120, 22));
    const char* names[4] = {"leftEdit", "rightEdit", "topEdit", "bottomEdit"};
    const char* captions[4] = {"Left:", "Right:", "Top:", "Bottom:"};
    TTrackEdit** edits[4] = {&leftEdit, &rightEdit, &topEdit, &bottomEdit};
    // The edge fields form a two-by-two grid, with i%2 giving the column and i/2 the row: Left and
    // Right share the first row, and Top and Bottom the second.
    for (int i = 0; i < 4; ++i) {
        const int x = 15 + (i % 2) * 150;
        const int y = 258 + (i / 2) * 32;
        Label(this, QString::fromLatin1(captions[i]), QRect(x, y, 52, 24));
        auto* edit = new TTrackEdit(this);
        edit->setObjectName(QString::fromLatin1(names[i]));
        edit->setGeometry(x + 54, y, 86, 24);
        // 0 to 100 holds only until the file is open; ShowOpened sets the ranges to the frame's
        // size.
        edit->setRange(0, 100);
        edit->setValue(0);
        // Edges are pushed apart as they are typed: a half-typed number
        // must not count.
        edit->setKeyboardTracking(false);
        *edits[i] = edit;
        // Each field passes itself, so EditChange knows which edge was typed.
        connect(edit, &TTrackEdit::valueChanged, this, [this, edit] { EditChange(edit); });
    }

    Label(this, QStringLiteral("Cropped area size:"), QRect(320, 258, 130, 24));
    edit_x = new QSpinBox(this);
    edit_x->setObjectName(QStringLiteral("edit_x"));
    edit_y = new QSpinBox(this);
    edit_y->setObjectName(QStringLiteral("edit_y"));
    // These fields only show the refreshed width and height. The wide range keeps those values
    // from being cut to QSpinBox's default range of 0 to 99.
    for (QSpinBox* field : {edit_x, edit_y}) {
        field->setReadOnly(true);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        field->setRange(-1000000, 1000000);
        field->setValue(0);
        field->setFocusPolicy(Qt::NoFocus);
    }
    edit_x->setGeometry(452, 258, 60, 24);
    Label(this, QStringLiteral("X"), QRect(518, 258, 14, 24));
    edit_y->setGeometry(534, 258, 60, 24);

    AddBottomButtons(326);
    connect(defaultButton, &QPushButton::clicked, this, &CropDialog::OnDefaultClicked);
    connect(Button_OK, &QPushButton::clicked, this, &CropDialog::Button_OKClick);
}

std::optional<CropEdit> CropDialog::Execute(const TTree& task, const std::string& previewPath) {
    // The result is cleared first, so a reused dialog returns nothing unless OK runs during this
    // showing.
    result_.reset();
    FormActivate(task, previewPath);
    exec();
    return result_;
}

void CropDialog::FormActivate(const TTree& task, const std::string& previewPath) {
    storedSelection_.reset();
    // The stored selection waits until the file is open, because only then does the box mapping
    // exist to place it.
    if (HasStoredCropSelection(task)) storedSelection_ = StoredCropView(task);
    OpenPreview(previewPath);
}

void CropDialog::ShowOpened() {
    sourceBox->SetPicture(shown_);
    Image->SetPicture(shown_);
    const BoxMapping& mapping = sourceBox->mapping();
    const BoxRect selection = storedSelection_ ? ToBoxRect(*storedSelection_) : mapping.WholeBox();
    sourceBox->SetSelection(mapping.ClampToPicture(selection));
    // Typed edges from an earlier showing are dropped, so the restored selection is what Refresh
    // reads.
    typedEdges_.reset();

    // setRange can clamp a field's value and emit valueChanged; BusyFlag keeps EditChange from
    // treating that as typing.
    BusyFlag = true;
    leftEdit->setRange(0, shown_.width());
    rightEdit->setRange(0, shown_.width());
    topEdit->setRange(0, shown_.height());
    bottomEdit->setRange(0, shown_.height());
    BusyFlag = false;
    StartPreview();
}

void CropDialog::Refresh() {
    refreshBusy_ = true;
    // Bounded: one round of the events already pending, nothing waited for;
    // refreshBusy_ keeps them from starting another refresh inside this one.
    QApplication::processEvents();
    const PixelRect edges = typedEdges_ ? *typedEdges_ : sourceBox->mapping().ToSource(sourceBox->Selection());
    // lastBox_ is what OK returns as the edit's box.
    lastBox_ = edges;
    BusyFlag = true;
    // A field is written only when its value changes: writing rewrites the
    // text, which would throw away what the user is typing there.
    SetEdgeField(leftEdit, edges.left);
    SetEdgeField(rightEdit, edges.right);
    SetEdgeField(topEdit, edges.top);
    SetEdgeField(bottomEdit, edges.bottom);
    edit_x->setValue(edges.width());
    edit_y->setValue(edges.height());
    BusyFlag = false;
    // The kept part is cut after the fields are written, from the same edges.
    CopyRectangle(shown_, edges, cropped_);
    Image->SetPicture(cropped_);
    refreshBusy_ = false;
}

void CropDialog::EditChange(TTrackEdit* edit) {
    // A set BusyFlag means the dialog itself wrote the field.
    if (BusyFlag) return;
    const PixelRect typed{leftEdit->value(), topEdit->value(), rightEdit->value(), bottomEdit->value()};
    // Any field other than left, right or top counts as the bottom edge.
    const CropEdge which = edit == leftEdit   ? CropEdge::Left
                           : edit == rightEdit ? CropEdge::Right
                           : edit == topEdit ? CropEdge::Top
                                           : CropEdge::Bottom;
    const PixelRect edges = PushEdgesApart(typed, which);
    // Fields are rewritten only when pushing the edges apart moved one of them.
    if (!(edges == typed)) {
        BusyFlag = true;
        SetEdgeField(leftEdit, edges.left);
        SetEdgeField(rightEdit, edges.right);
        SetEdgeField(topEdit, edges.top);
        SetEdgeField(bottomEdit, edges.bottom);
        BusyFlag = false;
    }
    typedEdges_ = edges;
    // The box selection only approximates the typed edges; typedEdges_ keeps the exact source
    // values.
    sourceBox->SetSelection(sourceBox->mapping().ToBox(edges));
    // At once, also while the preview plays: the size fields and OK must not
    // wait for the next tick.
    Refresh();
}

void CropDialog::SetEdgeField(TTrackEdit* edit, int value) {
    if (edit->value() != value) edit->setValue(value);
}

void CropDialog::SourceBoxResizing() {
    // A mouse resize of the selection ends the typed edges, so later refreshes read the selection.
    typedEdges_.reset();
    TPreviewDialog::SourceBoxResizing();
}

void CropDialog::OnDefaultClicked() {
    typedEdges_.reset();
    const BoxMapping& mapping = sourceBox->mapping();
    sourceBox->SetSelection(mapping.ClampToPicture(mapping.WholeBox()));
    // Unlike EditChange, this refreshes at once only while the preview timer is stopped.
    if (!previewTimer->isActive()) Refresh();
}

void CropDialog::Button_OKClick() {
    // The timer is stopped first, so no preview tick runs while the edit is gathered.
    previewTimer->stop();
    CropEdit edit;
    const BoxMapping& mapping = sourceBox->mapping();
    edit.scaleX = mapping.scaleX;
    edit.scaleY = mapping.scaleY;
    // box holds the edges of the last refresh and edges holds the current field values, both in
    // source pixels; view is the selection in box coordinates, stored alongside the scales.
    edit.box = lastBox_;
    edit.edges = {leftEdit->value(), topEdit->value(), rightEdit->value(), bottomEdit->value()};
    edit.view = RoundRect(sourceBox->Selection());
    edit.croppedWidth = edit_x->value();
    edit.croppedHeight = edit_y->value();
    result_ = edit;
    accept();
}

}  // namespace tessary
