#pragma once

#include "core/common/UserPrompt.h"

#include <optional>

// The show-again memory of message boxes: a numbered message the user asked not to see again
// is answered from the settings without showing anything.
namespace velmaro {

class TCLSettings;

// Dialog result codes as the settings file stores them (OK 1, Cancel 2, Yes 6, No 7).
int PromptAnswerCode(PromptAnswer answer);
PromptAnswer PromptAnswerFromCode(int iCode);

// The answer to give without showing message iNumber: suppressedAnswer when set, else the
// stored answer; nullopt when the message is to be shown (iNumber 0 or its flag still true).
std::optional<PromptAnswer> ShowAgainAnswer(const TCLSettings &settings, int iNumber,
                                            std::optional<PromptAnswer> suppressedAnswer);

// After the box was answered with its check box ticked: never show iNumber again, and keep
// the answer.
void RememberShowAgainAnswer(TCLSettings &settings, int iNumber, PromptAnswer answer);

} // namespace velmaro
