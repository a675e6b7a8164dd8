/*
 * Finds the film texture clip in the program folder's data directory, opens it in a media Probe,
 * and adapts a Probe to the FilmTexture interface the old-film step reads frames from.
 * ProbeFilmTexture forwards each call to a borrowed probe. OwnFilmClip holds its own probe and
 * wraps it in a ProbeFilmTexture, so each reader decodes on its own.
 */
#include "edit/film_clip.h"

#include "platform/media/probe.h"
#include "platform/program_folder.h"

namespace tessary {

std::filesystem::path FilmClipPath() {
    return InProgramFolder("data/oldfilm.dat");
}

bool OpenFilmClip(Probe& probe) {
    if (!probe.Open(FilmClipPath().string())) return false;
    // A file that opens but has no video stream is closed again before returning false.
    if (!probe.Facts().hasVideo()) {
        probe.Close();
        return false;
    }
    return true;
}

namespace {

class OwnFilmClip : public FilmTexture {
public:
    Probe probe;

    bool DecodeNextFrame() override { return texture_.DecodeNextFrame(); }
    bool EndOfStream() const override { return texture_.EndOfStream(); }
    void SeekToStart() override { texture_.SeekToStart(); }
    bool CopyFrame(BgrBitmap& picture) override { return texture_.CopyFrame(picture); }

private:
    // Declared after probe, so probe is constructed first and the reference is bound to a live
    // object.
    ProbeFilmTexture texture_{probe};
};

}  // namespace

std::unique_ptr<FilmTexture> OpenOwnFilmClip() {
    auto clip = std::make_unique<OwnFilmClip>();
    // On failure the allocation and its probe are destroyed when clip goes out of scope.
    if (!OpenFilmClip(clip->probe)) return nullptr;
    return clip;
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
