/*
 * Reads and writes one text property of a document, carrying the id in a VARIANT whose string is
 * freed here after use.
 */
#include "skandor_logic/WordInternalClientLinker.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "officebridge/OfficeBridge.h"

namespace quarnet
{
CString CWordInternalClientLinker::GetLinkedClientId(IDispatch* document)
{
    VARIANT value;
    VariantInit(&value);
    CString id;
    // A property of another type, such as a number, leaves the id empty.
    if (Office::GetDocumentProperty(document, kPropertyName, &value) && value.vt == VT_BSTR)
        id = com::StringFromBstr(value.bstrVal);
    VariantClear(&value);
    return id;
}

void CWordInternalClientLinker::SetLinkedClientId(IDispatch* document, const CString& id)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = com::BstrFromString(id.str());
    try
    {
        Office::SetDocumentProperty(document, kPropertyName, value);
    }
    catch (...)
    {
        // The string is freed before the COM error goes on to the caller.
        VariantClear(&value);
        throw;
    }
    VariantClear(&value);
}
} // namespace quarnet
