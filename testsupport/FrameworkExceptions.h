#pragma once
// Framework exceptions (thrown as pointers, deleted by whoever catches them) in tests.

#include "win/Exception.h"

namespace quarnet::test
{
// The exception's text; the exception is deleted.
inline CString MessageOf(CException* e)
{
    TCHAR text[512] = {};
    e->GetErrorMessage(text, 512);
    e->Delete();
    return text;
}

// The text of the framework exception the call throws (which is deleted); empty when it throws
// none.
template <class F> CString ThrownText(F call)
{
    try
    {
        call();
    }
    catch (CException* e)
    {
        return MessageOf(e);
    }
    return CString();
}

// Whether the call throws a framework exception (which is deleted).
template <class F> bool Throws(F call)
{
    try
    {
        call();
    }
    catch (CException* e)
    {
        e->Delete();
        return true;
    }
    return false;
}
} // namespace quarnet::test
