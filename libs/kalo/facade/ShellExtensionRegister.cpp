#include "kalo/facade/ShellExtensionRegister.h"

#include "basalt/CallTrace.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"

#include <algorithm>

namespace quarnet
{
CShellExtensionRegister::CShellExtensionRegister(int mode)
{
    for (CKaloType* type : GetRegisteredTypes())
    {
        CString list, defaultExtension;
        type->GetExtensions(nullptr, &list, &defaultExtension);
        int start = 0;
        while (start <= list.GetLength())
        {
            int end = list.Find(';', start);
            if (end < 0)
                end = list.GetLength();
            CString ext = list.Mid(start, end - start);
            ext.Trim();
            ext.MakeLower();
            if (!ext.IsEmpty() && std::find(m_extensions.begin(), m_extensions.end(), ext) == m_extensions.end())
                m_extensions.push_back(ext);
            start = end + 1;
        }
    }
    CString entry;
    entry.Format("CShellExtensionRegister %d \"Infrared Image\" %d extensions", mode,
                 static_cast<int>(m_extensions.size()));
    TraceCall(entry);
}
} // namespace quarnet
