#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/media/media_error.h"

namespace tessary::media {

// The name of a task's output, taken at once with an empty file when the
// output is attached, so that no other task and no other program takes it
// meanwhile; an existing file is never written over. Only the file this
// claim created is ever deleted, whatever has taken its name since. Not
// thread-safe: its owner guards it.
class OutputClaim {
public:
    // Creates path as an empty file; false (error set) when it exists or
    // cannot be created.
    static bool Create(const std::string& path, OutputClaim& claim, MediaError& error);

    // The file is still the claim's to delete: created here, not yet whole.
    bool Held() const { return held_; }
    // The output is whole: it is never deleted from here on.
    void Keep() { held_ = false; }
    // Deletes the created file while path still leads to it. Returns the
    // length it had (-1 when nothing was deleted); the claim is let go either
    // way.
    std::int64_t Delete(const std::string& path);

private:
    bool held_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace tessary::media
