/*
 * Shows a preview frame with a selection box on the left and the kept part on the right, and keeps
 * that selection in step with four edge fields in source pixels. Execute clears the last result,
 * runs FormActivate, and starts the modal loop only if FormActivate succeeds. Only Button_OKClick
 * fills result_. Refresh is the one step that turns the current edges (the typed edges if there
 * are any, otherwise the selection mapped to source pixels) into field values, lastBox_ and the
 * cropped picture. BusyFlag is raised around every write the code makes to the edge fields, so
 * EditChange ignores the signals those writes send.
 */
#include "edit/ui/TForm_crop.h"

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
    // The target is never smaller than 1x1. With r.width() of 0 the target is 1 pixel wide,
    // columns is 0, and nothing is copied.
    const int width = std::max(r.width(), 1);
    const int height = std::max(r.height(), 1);
    if (target.width() != width || target.height() != height) target.Resize(width, height);
    const int left = std::clamp(r.left, 0, frame.width());
    const int top = std::clamp(r.top, 0, frame.height());
    // The copy is clipped to the frame. For a frame 640 wide, left 600 and r.width() 100, columns
    // is 40, and the rest of each target line keeps whatever it held before.
    const int columns = std::clamp(r.width(), 0, frame.width() - left);
    const int lines = std::clamp(r.height(), 0, frame.height() - top);
    for (int y = 0; y < lines; ++y) {
        // Each pixel takes 3 bytes, so byte offsets and lengths are pixel counts times 3.
        std::memcpy(target.Line(y), frame.Line(top + y) + 3 * static_cast<std::size_t>(left),
                    3 * static_cast<std::size_t>(columns));
    }
}

}  // namespace

TForm_crop::TForm_crop(QWidget* parent)
    : TPreviewDialog("Form_crop", "Crop", QSize(615, 365), 12, parent) {
    AddPreviewCheck(QRect(15, 228, 120, 22));
    const char* names[4] = {"edit1", "edit2", "edit3", "edit4"};
    const char* captions[4] = {"Left:", "Right:", "Top:", "Bottom:"};
    TTrackEdit** edits[4] = {&edit1, &edit2, &edit3, &edit4};
    for (int i = 0; i < 4; ++i) {
        // The fields form a two-by-two grid: Left at (15,258), Right at (165,258), Top at
        // (15,290), Bottom at (165,290).
        const int x = 15 + (i % 2) * 150;
        const int y = 258 + (i / 2) * 32;
        Label(this, QString::fromLatin1(captions[i]), QRect(x, y, 52, 24));
        auto* edit = new TTrackEdit(this);
        edit->setObjectName(QString::fromLatin1(names[i]));
        edit->setGeometry(x + 54, y, 86, 24);
        // This range holds only until FormActivate sets it to the picture's width or height.
        edit->setRange(0, 100);
        edit->setValue(0);
        // Edges are pushed apart as they are typed: a half-typed number
        // must not count.
        edit->setKeyboardTracking(false);
        *edits[i] = edit;
        // The lambda passes in the field that changed, so EditChange knows which edge the user
        // moved.
        connect(edit, &TTrackEdit::valueChanged, this, [this, edit] { EditChange(edit); });
    }

    Label(this, QStringLiteral("Cropped area size:"), QRect(320, 258, 130, 24));
    edit_x = new QSpinBox(this);
    edit_x->setObjectName(QStringLiteral("edit_x"));
    edit_y = new QSpinBox(this);
    edit_y->setObjectName(QStringLiteral("edit_y"));
    for (QSpinBox* field : {edit_x, edit_y}) {
        field->setReadOnly(true);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // The range is wide on both sides so that setValue in Refresh never clamps a width or
        // height it shows.
        field->setRange(-1000000, 1000000);
        field->setValue(0);
        field->setFocusPolicy(Qt::NoFocus);
    }
    edit_x->setGeometry(452, 258, 60, 24);
    Label(this, QStringLiteral("X"), QRect(518, 258, 14, 24));
    edit_y->setGeometry(534, 258, 60, 24);

    AddBottomButtons(326);
    connect(bsSkinButton14, &QPushButton::clicked, this, &TForm_crop::bsSkinButton14Click);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_crop::Button_OKClick);
}

std::optional<CropEdit> TForm_crop::Execute(const TTree& task, const std::string& previewPath) {
    // Cleared so that an OK from an earlier showing cannot come back from this call.
    result_.reset();
    if (!FormActivate(task, previewPath)) return std::nullopt;
    // The exec result is not used: the answer is whether Button_OKClick set result_.
    exec();
    return result_;
}

bool TForm_crop::FormActivate(const TTree& task, const std::string& previewPath) {
    if (!OpenPreview(previewPath, shown_)) return false;

    Image32->SetPicture(shown_);
    Image->SetPicture(shown_);
    const BoxMapping& mapping = Image32->mapping();
    const BoxRect selection =
        HasStoredCropSelection(task) ? ToBoxRect(StoredCropView(task)) : mapping.WholeBox();
    Image32->SetSelection(mapping.ClampToPicture(selection));
    // Typed edges from an earlier showing must not override the new selection.
    typedEdges_.reset();

    // Any valueChanged set off by the range changes is ignored by EditChange while BusyFlag is up.
    BusyFlag = true;
    edit1->setRange(0, shown_.width());
    edit2->setRange(0, shown_.width());
    edit3->setRange(0, shown_.height());
    edit4->setRange(0, shown_.height());
    BusyFlag = false;
    StartPreview();
    return true;
}

void TForm_crop::Refresh() {
    refreshBusy_ = true;
    // Pending events are handled before the edges are read.
    QApplication::processEvents();
    // Typed edges win over the selection, because the selection's box pixels are coarser than
    // source pixels.
    const PixelRect edges = typedEdges_ ? *typedEdges_ : Image32->mapping().ToSource(Image32->Selection());
    lastBox_ = edges;
    BusyFlag = true;
    // A field is written only when its value changes: writing rewrites the
    // text, which would throw away what the user is typing there.
    SetEdgeField(edit1, edges.left);
    SetEdgeField(edit2, edges.right);
    SetEdgeField(edit3, edges.top);
    SetEdgeField(edit4, edges.bottom);
    edit_x->setValue(edges.width());
    edit_y->setValue(edges.height());
    BusyFlag = false;
    // The kept part is copied from the shown frame to become the right-hand picture.
    CopyRectangle(shown_, edges, cropped_);
    Image->SetPicture(cropped_);
    refreshBusy_ = false;
}

void TForm_crop::EditChange(TTrackEdit* edit) {
    if (BusyFlag) return;
    // PixelRect is built as left, top, right, bottom, so edit3 (top) comes second and edit2
    // (right) third.
    const PixelRect typed{edit1->value(), edit3->value(), edit2->value(), edit4->value()};
    // PushEdgesApart is told which edge the user moved.
    const CropEdge which = edit == edit1   ? CropEdge::Left
                           : edit == edit2 ? CropEdge::Right
                           : edit == edit3 ? CropEdge::Top
                                           : CropEdge::Bottom;
    const PixelRect edges = PushEdgesApart(typed, which);
    // The fields are rewritten only when PushEdgesApart changed something, so a field whose value
    // stands keeps its text.
    if (!(edges == typed)) {
        BusyFlag = true;
        SetEdgeField(edit1, edges.left);
        SetEdgeField(edit2, edges.right);
        SetEdgeField(edit3, edges.top);
        SetEdgeField(edit4, edges.bottom);
        BusyFlag = false;
    }
    // Kept so that Refresh uses the exact source edges rather than the selection mapped back from
    // box pixels.
    typedEdges_ = edges;
    Image32->SetSelection(Image32->mapping().ToBox(edges));
    // At once, also while the preview plays: the size fields and OK must not
    // wait for the next tick.
    Refresh();
}

void TForm_crop::SetEdgeField(TTrackEdit* edit, int value) {
    // setValue is skipped when the value is already right.
    if (edit->value() != value) edit->setValue(value);
}

void TForm_crop::Image32Resizing() {
    // After a resize the selection becomes the reference again, so the typed edges are dropped.
    typedEdges_.reset();
    TPreviewDialog::Image32Resizing();
}

void TForm_crop::bsSkinButton14Click() {
    typedEdges_.reset();
    const BoxMapping& mapping = Image32->mapping();
    Image32->SetSelection(mapping.ClampToPicture(mapping.WholeBox()));
    // Refresh runs at once only when Timer1 is stopped.
    if (!Timer1->isActive()) Refresh();
}

void TForm_crop::Button_OKClick() {
    // Stopped first, so the timer cannot fire while the edit is being gathered.
    Timer1->stop();
    CropEdit edit;
    const BoxMapping& mapping = Image32->mapping();
    edit.scaleX = mapping.scaleX;
    edit.scaleY = mapping.scaleY;
    edit.box = lastBox_;
    // The fields are read in left, top, right, bottom order to match PixelRect.
    edit.edges = {edit1->value(), edit3->value(), edit2->value(), edit4->value()};
    edit.view = RoundRect(Image32->Selection());
    // These are the values shown in the size fields, which CropEdit::KeepsPicture checks for being
    // positive.
    edit.croppedWidth = edit_x->value();
    edit.croppedHeight = edit_y->value();
    result_ = edit;
    accept();
}

}  // namespace tessary
