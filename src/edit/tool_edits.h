#pragma once

// What the crop and effects dialogs hand back on OK, and how it goes into a
// task record and its annotation rows. No display needed.

#include <string>
#include <vector>

#include "edit/box_geometry.h"
#include "edit/frame_effects.h"

namespace tessary {

struct TTree;

// ---- Crop ----

// The crop dialog's result.
struct CropEdit {
    double scaleX = 1;   // source pixels per box pixel
    double scaleY = 1;
    PixelRect box;       // the edges of the last refresh, source pixels
    PixelRect edges;     // the four edge fields, source pixels
    PixelRect view;      // the selection rectangle rounded, box pixels
    int croppedWidth = 0;   // the "Cropped area size" fields
    int croppedHeight = 0;
    // Only a crop that keeps something switches cropping on.
    bool KeepsPicture() const { return croppedWidth > 0 && croppedHeight > 0; }
};

// Writes every crop field of the task (not HasCrop, which goes with the
// "Crop" header).
void WriteCropFields(TTree& task, const CropEdit& edit);
// A task has a stored selection when its box edges differ.
bool HasStoredCropSelection(const TTree& task);
PixelRect StoredCropView(const TTree& task);
// The detail rows under the "Crop" header.
std::vector<std::string> CropRowTexts(const TTree& task);

// ---- Effects ----

// The effects dialog's result.
struct EffectEdit {
    double scaleX = 1;
    double scaleY = 1;
    PixelRect region;     // source pixels of the last refresh
    PixelRect view;       // the selection rectangle rounded, box pixels
    bool wholeFrame = false;
    EffectSettings values;
};

// Writes every effect field of the task (not HasEffect, which goes with the
// "Effect" header).
void WriteEffectFields(TTree& task, const EffectEdit& edit);
// A task has a stored region when its region's edges differ.
bool HasStoredEffectRegion(const TTree& task);
PixelRect StoredEffectView(const TTree& task);
// The detail rows under the "Effect" header: one per value that is not 0,
// in the order of the dialog's tabs.
std::vector<std::string> EffectRowTexts(const TTree& task);

// The tabs of the effects dialog in their order: caption and the value.
struct EffectTab {
    const char* caption;   // "Brightness", ..., "Old Film", ...
    std::int32_t min;
    std::int32_t max;
    std::int32_t EffectSettings::*setting;
};
const std::vector<EffectTab>& EffectTabs();

}  // namespace tessary
