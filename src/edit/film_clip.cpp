#include "edit/film_clip.h"

#include "platform/media/probe.h"
#include "platform/program_folder.h"

namespace tessary {

std::filesystem::path FilmClipPath() {
    return InProgramFolder("data/oldfilm.dat");
}

bool OpenFilmClip(Probe& probe) {
    if (!probe.Open(FilmClipPath().string())) return false;
    if (!probe.Facts().hasVideo()) {
        probe.Close();
        return false;
    }
    return true;
}

bool ProbeFilmTexture::DecodeNextFrame() {
    return probe_.DecodeNextFrame();
}

bool ProbeFilmTexture::EndOfStream() const {
    return probe_.EndOfStream();
}

void ProbeFilmTexture::SeekToStart() {
    probe_.SeekToStart();
}

bool ProbeFilmTexture::CopyFrame(BgrBitmap& picture) {
    return probe_.CopyPicture(picture);
}

}  // namespace tessary
