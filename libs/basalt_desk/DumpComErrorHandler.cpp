/*
 * Turns a failed COM call into a log line and a thrown _com_error, and formats such an error for
 * the user. The log and the message box both take their text from FormatErrorDetails, which puts
 * each part on its own line; the log path then joins those lines with "; ".
 */
#include "basalt_desk/DumpComErrorHandler.h"

#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "basalt/ProgramLogger.h"
#include "com/BstrT.h"
#include "com/ComError.h"
#include "win/Module.h"

namespace quarnet
{
void CDumpComErrorHandler::DumpAndRaiseComError(HINSTANCE module, HRESULT hr, IErrorInfo* errorInfo)
{
    // The exception owns the reference from here on, also when logging fails.
    const _com_error error(hr, errorInfo);
    // Whatever the logging throws is swallowed here, so the caller still receives the COM error
    // and not a logging failure.
    try
    {
        char path[MAX_PATH] = {};
        // Null is tested first because GetModuleFileName would answer it with the program's own
        // file.
        if (module == nullptr || GetModuleFileName(static_cast<HMODULE>(module), path, MAX_PATH) == 0)
            path[0] = '\0';
        CString line = CString("COM error in module \"") + path + "\": " + FormatErrorDetails(error);
        line.Replace("\n", "; ");
        CProgramLogger("quarnet::CDumpComErrorHandler::DumpAndRaiseComError").LogText(line);
    }
    catch (...)
    {
    }
    throw error;
}

CString CDumpComErrorHandler::FormatErrorDetails(const _com_error& error)
{
    CString details;
    details.Format("Error 0x%08X: %s", static_cast<unsigned>(error.Error()), error.ErrorMessage());
    const _bstr_t description = error.Description();
    if (description.length() > 0)
        details += CString("\n") + static_cast<const char*>(description);
    const _bstr_t source = error.Source();
    if (source.length() > 0)
        details += CString("\nSource: ") + static_cast<const char*>(source);
    return details;
}

void CDumpComErrorHandler::ShowDumpErrorDialog(const CString& text, const _com_error& error)
{
    const CString message = text + "\n\n" + FormatErrorDetails(error);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
}
} // namespace quarnet
