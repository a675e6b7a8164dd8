#pragma once

#include <QPixmap>
#include <QString>

namespace tessary {

// A picture shipped under data/pictures/ in the program folder; a null
// pixmap when the file is not there.
QPixmap ProgramPicture(const QString& relativePath);

}  // namespace tessary
