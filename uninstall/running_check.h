#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace uninstaller {

// The lock file that a running Tessary holds for its whole life (its
// single-instance lock "Brindle_Tessary" in the user's runtime folder).
QString TessaryLockFile();

// Holds Tessary's single-instance lock while the uninstaller works, so that
// the program cannot start in the middle of a removal. Taking it fails while
// Tessary runs; a lock left by a program that died is taken over.
class TessaryLock {
public:
    explicit TessaryLock(QString lockFile);
    // False when a running Tessary holds the lock.
    bool Take();

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace uninstaller
