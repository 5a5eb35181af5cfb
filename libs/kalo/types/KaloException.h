#pragma once
// The exception a caller of an image type receives when the type cannot serve an operation.

#include "win/Exception.h"

namespace quarnet
{

class CKaloType;

class CKaloException : public CException
{
public:
    explicit CKaloException(CKaloType* type) : m_type(type) {}

    [[noreturn]] static void ThrowUnsupportedType(CKaloType* type);

    // The type's last error text of the calling thread ("Unsupported KaloType." without a type),
    // cut to fit the buffer with its terminating NUL. Always TRUE.
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext = nullptr) const override;

    CKaloType* m_type;
};

} // namespace quarnet
