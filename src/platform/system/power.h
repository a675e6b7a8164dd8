#pragma once

#include <memory>

namespace tessary {

// Restarts or shuts down the computer. The program uses one behind this
// interface so that tests can put a recorder in its place: no test may ever
// restart or shut down a machine.
class SystemPower {
public:
    virtual ~SystemPower() = default;
    // Both ask and return at once; whether the system complies is not
    // reported, as with any shut-down request.
    virtual void Reboot() = 0;
    virtual void PowerOff() = 0;
};

// The system's own: systemd-logind over the system bus.
std::unique_ptr<SystemPower> MakeLogindPower();

}  // namespace tessary
