/*
 * Converts prompt answers to and from the integer codes the settings store, and uses them to
 * answer a numbered message from its stored show-again state or to record that state. Both
 * directions go through TCLSettings, so every remembered answer is written to setting.dat.
 */
#include "core/frame/CLShowAgain.h"

#include "core/frame/CLSettings.h"

namespace velmaro {

int PromptAnswerCode(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok: return 1;
    case PromptAnswer::Cancel: return 2;
    case PromptAnswer::Yes: return 6;
    case PromptAnswer::No: return 7;
    }
    // Reached only for a value outside the enum's four members; it is stored as Cancel's code.
    return 2;
}

PromptAnswer PromptAnswerFromCode(int iCode)
{
    switch (iCode) {
    case 1: return PromptAnswer::Ok;
    case 6: return PromptAnswer::Yes;
    case 7: return PromptAnswer::No;
    // Any stored code other than 1, 6 or 7 reads back as Cancel, so an unexpected value never
    // yields Ok, Yes or No.
    default: return PromptAnswer::Cancel;
    }
}

std::optional<PromptAnswer> ShowAgainAnswer(const TCLSettings &settings, int iNumber,
                                            std::optional<PromptAnswer> suppressedAnswer)
{
    // Number 0 always shows the box; a true flag means the user has not ticked the check box.
    if (iNumber == 0 || settings.GetMessageShowAgainFlag(iNumber))
        return std::nullopt;
    // An answer the caller fixes for a suppressed box wins over the stored one.
    if (suppressedAnswer)
        return suppressedAnswer;
    return PromptAnswerFromCode(settings.GetMessageShowAgainResult(iNumber));
}

void RememberShowAgainAnswer(TCLSettings &settings, int iNumber, PromptAnswer answer)
{
    if (iNumber == 0)
        return;
    // The flag and the result are two separate writes; their save results are ignored here.
    settings.SetMessageShowAgainFlag(iNumber, false);
    settings.SetMessageShowAgainResult(iNumber, PromptAnswerCode(answer));
}

} // namespace velmaro
