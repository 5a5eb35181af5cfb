#pragma once
// The analysis collection of the document: its analysis objects, filters, range of interest and
// notations, written as the record tree "plenarix_collection".

#include "win/String.h"

namespace quarnet
{
class ThermoDoc;

class CCollection
{
public:
    explicit CCollection(ThermoDoc* document) : m_document(document) {}
    ThermoDoc* GetDocument() const { return m_document; }
    const CString& GetLastError() const { return m_lastError; }

private:
    ThermoDoc* m_document;
    CString m_lastError;
};
} // namespace quarnet
