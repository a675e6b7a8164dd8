/*
 * Adapts a Converter to the run's ConversionEngine interface, and most calls are forwarded one to
 * one. The one addition is the facts lookup. When it is set and returns facts for a path, AddTask
 * and AddInputFile pass those facts on, so the converter need not open that input again. Without a
 * lookup, or when the lookup returns nullptr, the plain overloads are used.
 */
#pragma once

#include <functional>
#include <string>

#include "convert/run/run_controller.h"
#include "platform/media/converter.h"

namespace tessary {

// The converter as the run sees it.
class ConverterQueue final : public ConversionEngine {
public:
    // Holds only a reference, so the converter must outlive this queue.
    explicit ConverterQueue(Converter& converter) : converter_(converter) {}
    // Where the facts of files read before are found (nullptr: not read).
    // Inputs found there are not opened again while queueing.
    using FactsLookup = std::function<const MediaFacts*(const std::string& path)>;
    void SetFactsLookup(FactsLookup lookup) { facts_ = std::move(lookup); }
    void ClearTasks() override { converter_.ClearTasks(); }
    int TaskCount() const override { return converter_.TaskCount(); }
    int AddTask(const std::string& path, const TInputOptions& options) override {
        if (const MediaFacts* facts = Facts(path)) return converter_.AddTask(path, options, *facts);
        return converter_.AddTask(path, options);
    }
    bool SetOutputFile(int index, const TOutputOptions& options) override {
        return converter_.SetOutputFile(index, options);
    }
    bool RemoveTask(int index) override { return converter_.RemoveTask(index); }
    bool AddInputFile(int index, const std::string& path, const TInputOptions& options) override {
        if (const MediaFacts* facts = Facts(path)) return converter_.AddInputFile(index, path, options, *facts);
        return converter_.AddInputFile(index, path, options);
    }
    // Only the error's text crosses the interface.
    std::string LastError() const override { return converter_.LastError().text; }
    bool Start(int tasksAtOnce, int cores) override { return converter_.Start(tasksAtOnce, cores); }
    void Pause() override { converter_.Pause(); }
    void Resume() override { converter_.Resume(); }
    void Stop(bool wait) override { converter_.Stop(wait); }
    // Read back from the output options the converter holds for that task, as set through
    // SetOutputFile.
    std::string OutputFileName(int index) const override { return converter_.OutputOptions(index).OutFileName; }

private:
    const MediaFacts* Facts(const std::string& path) const { return facts_ ? facts_(path) : nullptr; }

    Converter& converter_;
    FactsLookup facts_;
};

}  // namespace tessary
