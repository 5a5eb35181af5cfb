#pragma once
// What the stream tests share: catching the framework's exceptions by what they carry.

#include "win/Exception.h"

#include <string>

namespace quarnet::test
{

// The cause of the CArchiveException f throws; -1 when it throws nothing, -2 for another exception.
template <class F> int ArchiveCause(F&& f)
{
    try
    {
        f();
    }
    catch (CArchiveException* e)
    {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    catch (CException* e)
    {
        e->Delete();
        return -2;
    }
    return -1;
}

// The result code of the COleException f throws; 0 when it throws nothing, -1 for another exception.
template <class F> long OleCode(F&& f)
{
    try
    {
        f();
    }
    catch (COleException* e)
    {
        const long sc = e->m_sc;
        e->Delete();
        return sc;
    }
    catch (CException* e)
    {
        e->Delete();
        return -1;
    }
    return 0;
}

// The message of the exception f throws; empty when it throws nothing.
template <class F> std::string ExceptionText(F&& f)
{
    try
    {
        f();
    }
    catch (CException* e)
    {
        char text[512];
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        return text;
    }
    return std::string();
}

constexpr int kBadIndex = CArchiveException::badIndex;
constexpr long kInvalidData = static_cast<long>(static_cast<int32_t>(0x8007000Du));

} // namespace quarnet::test
