#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "edit/clip_track.h"
#include "platform/player/player.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace tessary {

class PlayerPanel;

// What the clip dialog is opened on: the task's file and its stored clip.
struct ClipRequest {
    std::string path;
    bool hasClip = false;
    std::int64_t clipStartUs = 0;
    std::int64_t clipEndUs = 0;
};

// The edit OK gives back: the working start and end.
struct ClipEdit {
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
};

// The clip dialog: plays the task's file in the program's one player, lets
// the user set a start and an end, and gives them back on OK. It writes no
// task record; the main window does that with the returned edit. Its player
// panel shows the player's reports while the player draws into the dialog;
// the dialog adds the selection's buttons and markers around the panel.
class ClipDialog : public QDialog {
    Q_OBJECT
public:
    ClipDialog(Player& player, QWidget* parent = nullptr);

    // Shows the dialog modally on a file; the edit on OK, nothing on Cancel
    // or when the file cannot be played.
    std::optional<ClipEdit> Edit(const ClipRequest& request);

    // Each showing: reopens the file paused; the markers are placed once
    // the player has opened it. When the player cannot open the file, or
    // reports no duration, the dialog closes as if cancelled.
    void FormActivate();
    // From the showing until the file is open (or the dialog closed).
    bool Activating() const { return activating_; }

    // Handlers.
    void OnPlayClicked();
    void OnPauseClicked();
    void OnStopClicked();
    void OnPlaySelectionClicked();
    void OnSetStartClicked();
    void OnSetEndClicked();
    void OnApplyStartClicked();
    void OnApplyEndClicked();
    void OnResetClicked();
    // Marker dragging: press, move, release with the cursor's screen x.
    void MarkerMouseDown(QWidget* marker, int screenX);
    void MarkerMouseMove(QWidget* marker, int screenX);
    void MarkerMouseUp();

    const ClipTrack& track() const { return track_; }
    bool PlayingSelection() const { return playingSelection_; }

    // Controls; the player's are the panel's.
    PlayerPanel* panel = nullptr;
    QFrame* display = nullptr;
    QLabel* positionLabel = nullptr;
    QLabel* durationLabel = nullptr;
    QSlider* seekSlider = nullptr;
    QFrame* PLAY_BAR = nullptr;
    QSlider* SOUND_VOL = nullptr;
    QToolButton* playButton = nullptr;
    QToolButton* pauseButton = nullptr;
    QToolButton* stopButton = nullptr;
    QToolButton* playSelectionButton = nullptr;
    QToolButton* setStartButton = nullptr;
    QToolButton* setEndButton = nullptr;
    QPushButton* startMarker = nullptr;
    QPushButton* endMarker = nullptr;
    QFrame* Image_clip = nullptr;
    QLineEdit* clipStartEdit = nullptr;
    QPushButton* applyStartButton = nullptr;
    QLineEdit* clipEndEdit = nullptr;
    QPushButton* applyEndButton = nullptr;
    QLabel* lengthLabel = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* button_cancel = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // Markers, selection bar and the three texts from the track.
    void ShowTrack();
    // The panel's reports, with what the dialog adds.
    void PlayerFileOpen(std::int64_t durationUs);
    void PlayerPosition(std::int64_t positionUs);
    void PlayerState(TPlayState state);
    // The activation's end, once the file is open: the markers.
    void FinishActivation();
    void EndActivation();

    Player& player_;
    ClipRequest request_;
    ClipTrack track_;
    bool dragging_ = false;
    int lastScreenX_ = 0;
    bool playingSelection_ = false;
    bool activating_ = false;
};

}  // namespace tessary
