#pragma once

#include <string>

#include "convert/run/run_controller.h"
#include "platform/media/converter.h"

namespace tessary {

// The converter as the run sees it.
class ConverterQueue final : public ConversionEngine {
public:
    explicit ConverterQueue(Converter& converter) : converter_(converter) {}
    void ClearTasks() override { converter_.ClearTasks(); }
    int TaskCount() const override { return converter_.TaskCount(); }
    int AddTask(const std::string& path, const TInputOptions& options) override {
        return converter_.AddTask(path, options);
    }
    bool SetOutputFile(int index, const TOutputOptions& options) override {
        return converter_.SetOutputFile(index, options);
    }
    bool RemoveTask(int index) override { return converter_.RemoveTask(index); }
    bool AddInputFile(int index, const std::string& path, const TInputOptions& options) override {
        return converter_.AddInputFile(index, path, options);
    }
    std::string LastError() const override { return converter_.LastError().text; }
    bool Start(int tasksAtOnce, int cores) override { return converter_.Start(tasksAtOnce, cores); }
    void Pause() override { converter_.Pause(); }
    void Resume() override { converter_.Resume(); }
    void Stop(bool wait) override { converter_.Stop(wait); }
    std::string OutputFileName(int index) const override { return converter_.OutputOptions(index).OutFileName; }

private:
    Converter& converter_;
};

}  // namespace tessary
