#pragma once

// Points XDG_STATE_HOME (where the journals of output folders live) at a
// folder of the test for the object's life, for this process and the
// programs it starts.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ScopedStateFolder {
public:
    explicit ScopedStateFolder(const std::filesystem::path& folder) {
        if (const char* previous = std::getenv("XDG_STATE_HOME")) previous_ = previous;
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~ScopedStateFolder() {
        if (previous_) {
            ::setenv("XDG_STATE_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }
    ScopedStateFolder(const ScopedStateFolder&) = delete;
    ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

private:
    std::optional<std::string> previous_;
};
