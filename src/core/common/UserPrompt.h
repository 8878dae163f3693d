#pragma once

#include <QString>

// The core never shows a window. Where the program asks the user something, it goes
// through this interface: the GUI shows a message box, the command line prints the text.
namespace velmaro {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptKind { Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No };

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // strKey is the language key of the message, strText its text as looked up (with any
    // "{1}"-style arguments already filled in). iShowAgainId is 0 when the message cannot be
    // suppressed.
    virtual PromptAnswer ShowMessage(const QString &strKey, const QString &strText,
                                     PromptButtons buttons, PromptKind kind,
                                     int iShowAgainId = 0) = 0;
};

} // namespace velmaro
