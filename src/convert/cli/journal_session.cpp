/*
 * Builds the key of the options that decide a run's outputs and wraps the output folder's run
 * journal for one command-line run. JournalSession opens the journal when constructed and passes
 * its messages to the complaint callback. With --resume, SkipConverted drops inputs already
 * finished under the same key. RecordQueued and RecordEnded note each task's start and outcome,
 * and End, which the destructor calls again, removes what is left unfinished. Every method does
 * nothing when the journal could not be opened.
 */
#include "convert/cli/journal_session.h"

#include <iostream>
#include <sstream>
#include <utility>

#include "convert/json_progress.h"
#include "platform/text.h"

namespace tessary {

std::string OutputOptionsKey(const CommandLine& commandLine, const TFormat& profile, int profileIndex,
                             ClipMode clipMode) {
    std::ostringstream key;
    // Each field ends with the ASCII unit separator, so values containing commas or spaces cannot
    // run into the next field.
    const auto field = [&key](const auto& value) { key << value << '\x1f'; };
    // An absent option writes "-", so every field keeps its place whether it is set or not.
    const auto optional = [&field](const auto& value) {
        if (value) {
            field(*value);
        } else {
            field("-");
        }
    };
    field(profileIndex);
    field(profile.Name);
    field(profile.Extension);
    field(profile.Kind);
    field(profile.VideoEncoder);
    field(profile.AudioEncoder);
    field(profile.Width);
    field(profile.Height);
    field(profile.VideoBitrate);
    field(profile.AudioBitrate);
    field(DecimalText(profile.FrameRate));
    field(profile.SampleRate);
    field(profile.Channels);
    field(clipMode == ClipMode::Accuracy ? "accuracy" : "speed");
    // A clip is written as start and end in microseconds, e.g. 1000000,5000000 for seconds 1 to 5.
    field(commandLine.hasClip ? std::to_string(commandLine.clipStartUs) + "," + std::to_string(commandLine.clipEndUs)
                              : std::string("-"));
    if (commandLine.crop) {
        const CropEdges& crop = *commandLine.crop;
        field(std::to_string(crop.left) + "," + std::to_string(crop.right) + "," + std::to_string(crop.top) + "," +
              std::to_string(crop.bottom));
    } else {
        field("-");
    }
    optional(commandLine.aspectRatio);
    field(commandLine.keepOriginalSize ? "original" : "-");
    optional(commandLine.width);
    optional(commandLine.height);
    optional(commandLine.videoBitrateBps);
    optional(commandLine.audioBitrateBps);
    field(commandLine.frameRate ? DecimalText(*commandLine.frameRate) : std::string("-"));
    optional(commandLine.sampleRateHz);
    optional(commandLine.channels);
    optional(commandLine.volume);
    // Effects are written in the order given, so the same effects in another order make another
    // key.
    for (const std::string& effect : commandLine.effects) field(effect);
    optional(commandLine.effectRegion);
    return key.str();
}

JournalSession::JournalSession(const CommandLine& commandLine, const std::string& outputFolder,
                               std::string optionsKey, Complaint complain)
    : resume_(commandLine.resume),
      json_(commandLine.progress == CommandLine::Progress::Json),
      optionsKey_(std::move(optionsKey)),
      complain_(std::move(complain)) {
    std::vector<std::string> messages;
    journal_ = RunJournal::Open(outputFolder, messages);
    for (const std::string& message : messages) complain_(message);
}

JournalSession::~JournalSession() { End(); }

bool JournalSession::SkipConverted(const std::string& path) {
    // Nothing is skipped without --resume or without a journal, and an input whose identity cannot
    // be taken is never skipped.
    if (!resume_ || !journal_) return false;
    const auto input = IdentityOfInput(path);
    if (!input) return false;
    const auto output = journal_->FinishedOutput(*input, optionsKey_);
    if (!output) return false;
    // Under JSON progress the skip is an event on standard output instead of a complaint.
    if (json_) {
        std::cout << JsonTaskSkipped(path, *output) << std::endl;
    } else {
        complain_(path + ": skipped, converted before to " + *output);
    }
    return true;
}

void JournalSession::RecordQueued(const RunController& controller, RecordState state) {
    if (!journal_) return;
    std::vector<JournalRecord> records;
    for (int i = 0; i < controller.TaskCount(); ++i) {
        JournalRecord record;
        record.state = state;
        record.output = controller.OutputFileNameOfTask(i);
        // Only Started records outside a join carry the input identity and options key that
        // SkipConverted later matches; other records note just the output.
        if (state == RecordState::Started && !controller.Joining()) {
            if (auto input = IdentityOfInput(controller.SourceOfTask(i))) record.input = std::move(*input);
            record.optionsKey = optionsKey_;
        }
        // A task without an output file name is left out of the journal.
        if (!record.output.empty()) records.push_back(std::move(record));
    }
    journal_->StartedAll(records);
}

void JournalSession::RecordEnded(const RunController& controller, int index, const TaskResult* result) {
    // A null result means there is no outcome to record.
    if (!journal_ || result == nullptr) return;
    const std::string output = controller.OutputFileNameOfTask(index);
    // Outcomes other than Done and Failed, and failures while joining, leave the journal unchanged
    // here.
    if (result->outcome == TaskOutcome::Done) {
        journal_->Finished(output);
    } else if (result->outcome == TaskOutcome::Failed && !controller.Joining()) {
        // Kept as the run left it; a watched folder does not try it again
        // until it changes.
        const auto input = IdentityOfInput(controller.SourceOfTask(index));
        // An input whose identity cannot be taken is recorded with a default-constructed identity.
        journal_->Failed(output, input.value_or(InputIdentity{}), optionsKey_);
    }
}

void JournalSession::End() {
    // The runs call End explicitly after their run, and the destructor calls it again.
    if (journal_) journal_->RemoveUnfinished();
}

}  // namespace tessary
