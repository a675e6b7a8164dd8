/*
 * Checks that RunAfterDoneAction turns each AfterDoneAction into the right calls, in the right
 * order, by giving it an AfterDoneOperations whose callbacks only record their names.
 */
#include "convert/run/after_done.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary {
namespace {

TEST(AfterDone, EachActionCallsWhatItShould) {
    // Each expected list is ordered, so ExitAndOpenDestinationFolder must press finish, then open
    // "/out", then start the close timer; NoAction expects no call at all.
    const struct {
        AfterDoneAction action;
        std::vector<std::string> calls;
    } cases[] = {
        {AfterDoneAction::NoAction, {}},
        {AfterDoneAction::Exit, {"finish", "close-timer"}},
        {AfterDoneAction::OpenDestinationFolder, {"open /out"}},
        {AfterDoneAction::ExitAndOpenDestinationFolder, {"finish", "open /out", "close-timer"}},
        {AfterDoneAction::RestartComputer, {"restart"}},
        {AfterDoneAction::ShutDown, {"shutdown"}},
    };
    // A fresh record and set of callbacks per case keeps one action's calls out of the next case's
    // comparison.
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        AfterDoneOperations operations;
        operations.pressFinish = [&] { calls.push_back("finish"); };
        operations.openFolder = [&](const std::string& folder) { calls.push_back("open " + folder); };
        operations.startCloseTimer = [&] { calls.push_back("close-timer"); };
        operations.restartComputer = [&] { calls.push_back("restart"); };
        operations.shutDownComputer = [&] { calls.push_back("shutdown"); };
        RunAfterDoneAction(c.action, "/out", operations);
        // The cast puts the action's number in the failure message.
        EXPECT_EQ(calls, c.calls) << static_cast<int>(c.action);
    }
}

}  // namespace
}  // namespace tessary
