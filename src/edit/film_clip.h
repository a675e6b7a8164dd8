#pragma once

#include <filesystem>
#include <memory>

#include "edit/frame_effects.h"

namespace tessary {

class Probe;

// The film texture clip that ships beside the program.
std::filesystem::path FilmClipPath();

// Opens the film clip in probe. False when it is missing or is no media file
// with a video stream; the caller then shows its message.
bool OpenFilmClip(Probe& probe);

// The film clip opened for one reader: a texture that owns its probe. Null
// when the clip cannot be opened as OpenFilmClip tells. Fits FilmOpener.
std::unique_ptr<FilmTexture> OpenOwnFilmClip();

// The old-film step's texture read through a media probe that holds the film
// clip (the main window's probe). The probe is not owned and must outlive
// this object; one thread at a time.
class ProbeFilmTexture : public FilmTexture {
public:
    explicit ProbeFilmTexture(Probe& probe) : probe_(probe) {}

    bool DecodeNextFrame() override;
    bool EndOfStream() const override;
    void SeekToStart() override;
    bool CopyFrame(BgrBitmap& picture) override;

private:
    Probe& probe_;
};

}  // namespace tessary
