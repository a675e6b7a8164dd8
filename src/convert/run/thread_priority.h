#pragma once

#include <cstdint>

#include "platform/media/converter.h"

namespace tessary {

// The converter's worker priority for the preferences' "Thread Priority"
// ([Setup] ThreadMode: 0 idle .. 5 highest, 3 and anything else normal). The
// progress dialog and tessary-convert both set it from here.
inline ThreadPriority ThreadPriorityOfSetting(std::int64_t mode) {
    switch (mode) {
        case 0: return ThreadPriority::Idle;
        case 1: return ThreadPriority::Lowest;
        case 2: return ThreadPriority::Lower;
        case 4: return ThreadPriority::Higher;
        case 5: return ThreadPriority::Highest;
        default: return ThreadPriority::Normal;
    }
}

}  // namespace tessary
