#include "profiles/ui/pictures.h"

#include <QHash>

#include "platform/program_folder.h"

namespace tessary {

QPixmap ProgramPicture(const QString& relativePath) {
    // Pictures are read once; the menu draws them on every paint.
    static QHash<QString, QPixmap> cache;
    const QString path =
        QString::fromStdString(InProgramFolder("data/pictures").string()) + QLatin1Char('/') + relativePath;
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.insert(path, QPixmap(path));
    return *it;
}

}  // namespace tessary
