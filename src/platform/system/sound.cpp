#include "platform/system/sound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace tessary {
namespace {

class QtSoundPlayer final : public SoundPlayer {
public:
    void Play(const std::string& path) override {
        const QString file = QString::fromStdString(path);
        if (!QFileInfo(file).isFile()) return;
        // One effect per file: replaying restarts it rather than stacking
        // players for every finished task.
        if (!effect_ || effect_->source() != QUrl::fromLocalFile(file)) {
            effect_ = std::make_unique<QSoundEffect>();
            effect_->setSource(QUrl::fromLocalFile(file));
        }
        effect_->play();
    }

private:
    std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace

std::unique_ptr<SoundPlayer> MakeSoundPlayer() { return std::make_unique<QtSoundPlayer>(); }

}  // namespace tessary
