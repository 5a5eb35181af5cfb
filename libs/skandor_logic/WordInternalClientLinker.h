#pragma once
// Which report data provider serves a report document: the provider's id is kept inside the
// document itself (a custom document property whose name has no leading underscore, so the
// report's own properties never show it), and so follows the document wherever it is copied.

#include "com/Dispatch.h"
#include "win/String.h"

namespace quarnet
{
class CWordInternalClientLinker
{
public:
    static constexpr const char* kPropertyName = "SkandorReportClient";

    // The linked provider's id; empty when the document is linked to none (or holds something
    // else under the name). Failed calls of the word processor raise COM errors.
    static CString GetLinkedClientId(IDispatch* document);
    // Links the document to the provider; an empty id unlinks it.
    static void SetLinkedClientId(IDispatch* document, const CString& id);
};
} // namespace quarnet
