#pragma once

#include <QComboBox>

#include "profiles/quick_parameters.h"

namespace tessary {

// Puts a box's items and selected position into a drop-down list. Signals
// are not blocked: a text change raises the box's change handler.
void FillBox(QComboBox* box, const ParameterBox& content);
// Removes every item (the box then shows no text).
void EmptyBox(QComboBox* box);
// The text the box shows.
std::string BoxText(const QComboBox* box);

}  // namespace tessary
