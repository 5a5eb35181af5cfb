/*
 * Backs the framework's message query with a stored text; both constructors pass TRUE so that
 * Delete frees the heap object.
 */
#include "basalt/CustomException.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{

CCustomException::CCustomException(const CString& message) : CException(TRUE), m_message(message) {}

CCustomException::CCustomException(const CString& message, int code)
    : CException(TRUE), m_message(message), m_code(code)
{
}

BOOL CCustomException::GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT) const
{
    // Leaving early also keeps maxLength - 1 from wrapping round at zero.
    if (buffer == nullptr || maxLength == 0)
        return TRUE;
    const size_t n = std::min<size_t>(static_cast<size_t>(m_message.GetLength()), maxLength - 1);
    std::memcpy(buffer, m_message.GetString(), n);
    buffer[n] = '\0';
    return TRUE;
}

} // namespace quarnet
