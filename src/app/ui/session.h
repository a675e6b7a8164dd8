#pragma once

#include "convert/run/run_state.h"
#include "core/task_list.h"
#include "edit/frame_effects.h"
#include "platform/media/converter.h"
#include "platform/player/player.h"

namespace tessary {

// What the windows work on, made before the first window and ending after
// the last one: the task list, the effect state of the windows' previews
// (with the program's one list of scratch lines, which every task's frame
// hook shares), the run's bookkeeping, the converter and the player. The
// windows hold references to these and never own them. Members end in the
// reverse order of their declaration: the player first, then the converter
// (which stops and joins its worker), then the state they work on.
class Session {
public:
    explicit Session(AudioOutput audio = AudioOutput::System) : player_(audio) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    TaskList& Tasks() { return tasks_; }
    FrameEffects& Effects() { return effects_; }
    RunState& Run() { return run_; }
    Converter& converter() { return converter_; }
    Player& player() { return player_; }

private:
    TaskList tasks_;
    FrameEffects effects_;
    RunState run_;
    Converter converter_;
    Player player_;
};

}  // namespace tessary
