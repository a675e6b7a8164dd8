#pragma once

#include <string>
#include <vector>

#include "platform/media/plan.h"
#include "platform/media/task_log.h"
#include "platform/media/transcoder.h"

namespace tessary {
class ReadGuard;
}

namespace tessary::media {

// Worker thread: a finished task's output is read back before it is called
// finished; an output that fails the check fails its task (the file stays).
// An input whose pictures end well before its stated length finishes with a
// warning that says where they ended.
// guard gives the reading up (nullptr: nothing can).
void ReadBack(const std::string& outputPath, const std::vector<InputPlan>& inputs, const OutputPlan& plan,
              TranscodeResult& result, TaskLog& log, ReadGuard* guard);

}  // namespace tessary::media
