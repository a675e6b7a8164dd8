#pragma once

#include <string>
#include <string_view>

namespace tessary {

struct TTree;

// Effect options of the command line, written into a task record.
//
// ParseEffectOption takes "name=value" with name one of brightness, contrast,
// saturation, mosaic, blur, sharpen, emboss, noise, oldfilm, red, green, blue
// (any case) and a whole number in the effect's range. It stores the value,
// switches the task's effects on and, unless a region was given, makes them
// cover the whole frame. Returns an error text, or empty on success; on error
// the task is unchanged.
std::string ParseEffectOption(std::string_view text, TTree& task);

// ParseEffectRegion takes "LEFT,TOP,RIGHT,BOTTOM" in source pixels (right and
// bottom exclusive) and limits the effects to that rectangle; "whole" gives
// the whole frame again. Returns an error text, or empty on success.
std::string ParseEffectRegion(std::string_view text, TTree& task);

// The width in source pixels of the picture a task's effects cover: the
// whole source picture, or its effect region.
int EffectRegionWidth(const TTree& task);

// The accepted names with their ranges, for a usage text.
std::string EffectOptionsHelp();

}  // namespace tessary
