#include "running_check.h"

#include <QDir>
#include <QStandardPaths>

namespace uninstaller {

QString TessaryLockFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("Brindle_Tessary.lock"));
}

TessaryLock::TessaryLock(QString lockFile) : path_(std::move(lockFile)) {}

bool TessaryLock::Take() {
    if (lock_ && lock_->isLocked()) return true;
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a live owner counts; the lock's age does not.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    const bool heldByAnother = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    // A lock that cannot be made at all (no runtime folder) is no sign of a
    // running program.
    return !heldByAnother;
}

}  // namespace uninstaller
