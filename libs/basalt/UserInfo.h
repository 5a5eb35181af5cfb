#pragma once
// How the libraries report to the user through the program's main window: a short text in the
// status line, and the progress of a longer operation (begin with a text, then values 0 to 100).

#include "win/String.h"

namespace quarnet
{
class IUserInfo
{
public:
    virtual ~IUserInfo() = default;
    // A text in the main window's status line.
    virtual void ShowText(const CString& text) = 0;
    // A longer operation begins; `flags` and `range` are the progress display's own.
    virtual void BeginProgress(const CString& text, int flags, int range) = 0;
    // Progress of the running operation, 0 to 100.
    virtual void SetProgress(int value) = 0;
    // Progress that the user may cancel: 0 once the user has cancelled the running operation,
    // non-zero to go on. Displays without a cancel answer non-zero always.
    virtual int Progress(double percent)
    {
        SetProgress(static_cast<int>(percent));
        return 1;
    }
};
} // namespace quarnet
