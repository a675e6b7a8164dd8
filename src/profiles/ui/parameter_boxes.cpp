/*
 * Moves a ParameterBox's items and selection into a Qt drop-down, empties one, or reads the text
 * it shows.
 */
#include "profiles/ui/parameter_boxes.h"

namespace tessary {

void FillBox(QComboBox* box, const ParameterBox& content) {
    box->clear();
    QStringList items;
    items.reserve(static_cast<int>(content.items.size()));
    for (const std::string& item : content.items) items << QString::fromStdString(item);
    box->addItems(items);
    // A selected position outside the items becomes -1, so the box then shows no item.
    box->setCurrentIndex(content.HasSelection() ? content.selected : -1);
}

void EmptyBox(QComboBox* box) { box->clear(); }

std::string BoxText(const QComboBox* box) { return box->currentText().toStdString(); }

}  // namespace tessary
