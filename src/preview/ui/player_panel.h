#pragma once

#include <QRect>
#include <QStyle>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/player/player.h"

class QFrame;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace tessary {

class SeekSlider;

// Where a panel's controls stand, in the coordinates of the window that holds
// the panel, and how its slider counts.
struct PlayerPanelLayout {
    const char* displayName = "display";
    QRect display;
    QRect position;  // positionLabel
    QRect slash;     // slashLabel
    QRect duration;  // durationLabel
    QRect slider;
    int sliderMaximum = 0;
    double playedBarFactor = 0;
    QRect play;
    QRect pause;
    QRect stop;
    QRect snapshot;  // empty: the panel has no snapshot button
    QRect speaker;
    QRect volume;
};

// A button of a player's row: the style's icon, a tip, disabled until the
// player's state enables it.
QToolButton* PlayerButton(QWidget* owner, QStyle::StandardPixmap icon, const char* name, const char* tip,
                          const QRect& geometry);

// The player panel: a black display the player draws into, play, pause and
// stop (and snapshot) buttons, the seek slider with its played-part bar, the
// position and duration labels, the volume bar and the mute toggle. The main
// window and the clip dialog each hold one, on the program's one player.
//
// The player's signals are this panel's while the player draws into its
// display (the last open was made into it); the panel shows them and then
// passes them on through its own signals for what its window adds. Nothing
// here waits for the player: an open, a stop and a seek show their outcome
// when the player reports it.
class PlayerPanel : public QWidget {
    Q_OBJECT
public:
    PlayerPanel(Player& player, const PlayerPanelLayout& layout, QWidget* parent);

    QFrame* display = nullptr;
    QLabel* positionLabel = nullptr;
    QLabel* slashLabel = nullptr;
    QLabel* durationLabel = nullptr;
    SeekSlider* seekSlider = nullptr;
    QFrame* PLAY_BAR = nullptr;
    QToolButton* playButton = nullptr;
    QToolButton* pauseButton = nullptr;
    QToolButton* stopButton = nullptr;
    QToolButton* snapshotButton = nullptr;  // none in every panel
    QLabel* SOUND_ON = nullptr;
    QLabel* SOUND_OFF = nullptr;
    QSlider* SOUND_VOL = nullptr;

    Player& player() { return player_; }
    // Whether the player draws into this panel's display.
    bool OwnsPlayer() const;
    // The duration the player reported for this panel's file; 0 before.
    std::int64_t Duration() const { return durationUs_; }
    bool Seeking() const { return seeking_; }

    // Play: when the player has another file, or none, in this display,
    // opens path playing (a beep when it cannot); otherwise resumes. The
    // buttons show playing once the file plays.
    void Play(std::string path);
    // Opens path paused into the display; false when the player cannot
    // start opening it.
    bool OpenPaused(std::string path);
    void Pause();
    void Stop();
    void SetPlayedBar(int width);

    // The slider's value change and release, as the hand or the program
    // makes them.
    void SliderChange(int value);
    void SliderMouseUp();

    // The player's reports as this panel shows them.
    void FileOpen(std::int64_t durationUs);
    void Position(std::int64_t positionUs);
    void State(TPlayState state);

signals:
    // Each after the panel has shown the player's report of the same name.
    void fileOpened(std::int64_t durationUs);
    // Only while the duration is above 0.
    void positionShown(std::int64_t positionUs);
    void stateShown(tessary::TPlayState state);
    void openFailed(tessary::OpenFailure why);
    // The slider's release resumed the playback its drag had paused.
    void resumedAfterSeek();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowOpening();
    void ShowPlaying();
    void FinishSeek();
    void PlayerFileOpened(std::int64_t durationUs);
    void PlayerOpenFailed(OpenFailure why);

    Player& player_;
    double playedBarFactor_ = 0;
    std::int64_t durationUs_ = 0;
    bool seeking_ = false;
    bool resumeAfterSeek_ = false;
    // The release's seek waits for its landing (or the time limit).
    QTimer* settle_ = nullptr;
    // The open under way was asked for by Play.
    bool openForPlay_ = false;
};

}  // namespace tessary
