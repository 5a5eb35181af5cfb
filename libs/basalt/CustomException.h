#pragma once
// The program's own exception: a message text. Thrown as a heap object and caught as a
// CException pointer like the framework's exceptions; the catcher calls Delete.

#include "win/Exception.h"
#include "win/String.h"

namespace quarnet
{

class CCustomException : public CException
{
public:
    explicit CCustomException(const CString& message);
    // With a code that callers may act on (0: none).
    CCustomException(const CString& message, int code);
    int GetCode() const { return m_code; }

    // Copies at most maxLength - 1 characters and a NUL; the help context is left alone.
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext = nullptr) const override;

    CString m_message;
    int m_code = 0;
};

} // namespace quarnet
