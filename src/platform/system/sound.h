#pragma once

#include <memory>
#include <string>

namespace tessary {

// Plays a wave file without waiting for it to end. A missing or unreadable
// file, or a machine without an audio device, plays nothing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const std::string& path) = 0;
};

std::unique_ptr<SoundPlayer> MakeSoundPlayer();

}  // namespace tessary
