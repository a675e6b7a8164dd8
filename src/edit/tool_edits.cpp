/*
 * Copies the crop and effect dialogs' edits into a task record, and reads them back as view
 * rectangles, presence tests and list-row texts. WriteEffectFields moves the twelve effect values
 * through EffectRanges' pairs of member pointers, so the settings struct and the task fields are
 * matched by table rather than by name. EffectTabs gives the dialog's tab order with captions and
 * slider bounds. EffectRowTexts walks those tabs to list the values that are not zero.
 */
#include "edit/tool_edits.h"

#include "core/task_record.h"

namespace tessary {

void WriteCropFields(TTree& task, const CropEdit& edit) {
    task.CropScaleX = edit.scaleX;
    task.CropScaleY = edit.scaleY;
    task.CropBoxLeft = edit.box.left;
    task.CropBoxRight = edit.box.right;
    task.CropBoxTop = edit.box.top;
    task.CropBoxBottom = edit.box.bottom;
    task.CropLeft = edit.edges.left;
    task.CropRight = edit.edges.right;
    task.CropTop = edit.edges.top;
    task.CropBottom = edit.edges.bottom;
    task.CropViewLeft = edit.view.left;
    task.CropViewTop = edit.view.top;
    task.CropViewRight = edit.view.right;
    task.CropViewBottom = edit.view.bottom;
}

bool HasStoredCropSelection(const TTree& task) {
    // A selection exists only when both its width and height are nonzero. A reversed box, with
    // left greater than right, still counts.
    return task.CropBoxLeft != task.CropBoxRight && task.CropBoxTop != task.CropBoxBottom;
}

PixelRect StoredCropView(const TTree& task) {
    return {task.CropViewLeft, task.CropViewTop, task.CropViewRight, task.CropViewBottom};
}

std::vector<std::string> CropRowTexts(const TTree& task) {
    return {
        "Left = " + std::to_string(task.CropLeft),
        "Right   = " + std::to_string(task.CropRight),
        "Top = " + std::to_string(task.CropTop),
        "Bottom = " + std::to_string(task.CropBottom),
        "Cropped area size = " + std::to_string(task.CropRight - task.CropLeft) + " X " +
            std::to_string(task.CropBottom - task.CropTop),
    };
}

void WriteEffectFields(TTree& task, const EffectEdit& edit) {
    task.EffectScaleX = edit.scaleX;
    task.EffectScaleY = edit.scaleY;
    task.EffectLeft = edit.region.left;
    task.EffectTop = edit.region.top;
    task.EffectRight = edit.region.right;
    task.EffectBottom = edit.region.bottom;
    task.EffectViewLeft = edit.view.left;
    task.EffectViewTop = edit.view.top;
    task.EffectViewRight = edit.view.right;
    task.EffectViewBottom = edit.view.bottom;
    task.EffectWholeFrame = edit.wholeFrame;
    // Each range pairs a settings member with its task field, so this one loop copies all twelve
    // values whatever the table's order.
    for (const EffectRange& range : EffectRanges()) task.*range.field = edit.values.*range.setting;
}

bool HasStoredEffectRegion(const TTree& task) {
    // The same rule as the crop test: both extents must be nonzero.
    return task.EffectLeft != task.EffectRight && task.EffectTop != task.EffectBottom;
}

PixelRect StoredEffectView(const TTree& task) {
    return {task.EffectViewLeft, task.EffectViewTop, task.EffectViewRight, task.EffectViewBottom};
}

const std::vector<EffectTab>& EffectTabs() {
    // This function-local static is built once, on the first call. Its order differs from
    // EffectSettings, with Mosaic after Saturation, and it keeps its own slider bounds.
    static const std::vector<EffectTab> tabs = {
        {"Brightness", -255, 255, &EffectSettings::Brightness},
        {"Contrast", -255, 255, &EffectSettings::Contrast},
        {"Saturation", -255, 255, &EffectSettings::Saturation},
        {"Mosaic", 0, 30, &EffectSettings::Mosaic},
        {"Blur", 0, 10, &EffectSettings::Blur},
        {"Sharpen", 0, 10, &EffectSettings::Sharpen},
        {"Emboss", 0, 10, &EffectSettings::Emboss},
        {"Noise", 0, 255, &EffectSettings::Noise},
        {"Old Film", 0, 30, &EffectSettings::OldFilm},
        {"Red", -255, 255, &EffectSettings::Red},
        {"Green", -255, 255, &EffectSettings::Green},
        {"Blue", -255, 255, &EffectSettings::Blue},
    };
    return tabs;
}

std::vector<std::string> EffectRowTexts(const TTree& task) {
    const EffectSettings values = EffectSettingsOf(task);
    std::vector<std::string> rows;
    for (const EffectTab& tab : EffectTabs()) {
        const std::int32_t value = values.*tab.setting;
        // Zero means off and is left out. For example, Contrast 40 and Blur 2 give "Contrast = 40"
        // then "Blur = 2", in tab order.
        if (value != 0) rows.push_back(std::string(tab.caption) + " = " + std::to_string(value));
    }
    return rows;
}

}  // namespace tessary
