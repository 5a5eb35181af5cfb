#pragma once
// What a module does with a failed COM call: the error is written to the program log and raised
// as _com_error, and where a command fails because of one, the user sees it in an error message
// with its details.

#include "com/ErrorInfo.h"
#include "win/String.h"
#include "win/Types.h"

class _com_error;

namespace quarnet
{
class CDumpComErrorHandler
{
public:
    // Logs the error of the module (its file, the result, the error object's description and
    // source when there is one) and throws _com_error, which takes over the reference to the
    // error object.
    [[noreturn]] static void DumpAndRaiseComError(HINSTANCE module, HRESULT hr, IErrorInfo* errorInfo);
    // A modal error message with the text, a blank line and the error's details.
    static void ShowDumpErrorDialog(const CString& text, const _com_error& error);
    // "Error 0x80004005: <message>", then the description and the source on lines of their own
    // when the error carries them.
    static CString FormatErrorDetails(const _com_error& error);
};
} // namespace quarnet
