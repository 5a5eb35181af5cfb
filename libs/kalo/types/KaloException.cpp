#include "kalo/types/KaloException.h"

#include "kalo/types/KaloType.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{

void CKaloException::ThrowUnsupportedType(CKaloType* type)
{
    throw new CKaloException(type);
}

BOOL CKaloException::GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    if (!buffer || maxLength == 0)
        return TRUE;
    const CString text = m_type ? m_type->GetLastError() : CString("Unsupported KaloType.");
    // Room is kept for the NUL: a text as long as the buffer is cut by one character.
    const size_t length = std::min<size_t>(static_cast<size_t>(text.GetLength()), maxLength - 1);
    std::memcpy(buffer, text.GetString(), length);
    buffer[length] = '\0';
    return TRUE;
}

} // namespace quarnet
