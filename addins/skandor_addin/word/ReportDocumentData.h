#pragma once
// What a report document keeps about itself: the notation field scheme chosen for it and its
// formulas, stored as the record "REPORT_DOCUMENT" at the very start of the document's main text.

#include "ReportFormula.h"

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CReportFieldScheme;

class CReportDocumentData : public IRefCounterT<CRefCountMultiThreadModel>, public IPersistentStaticImpl<IPersistent>
{
public:
    static constexpr const char* kRecordName = "REPORT_DOCUMENT";

    // A new empty scheme and an empty formula collection.
    CReportDocumentData();
    ~CReportDocumentData() override;

    CString GetPersistID() const override { return "report_document_data"; }
    // The scheme as a nested object under its own record, then the formula collection under its
    // persist id.
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    CReportFieldScheme* GetFieldScheme() const { return m_scheme; }
    ReportFormulaCollection* GetFormulas() const { return m_formulas; }
    // Null is refused (the data always has a scheme and a collection).
    void SetFieldScheme(CReportFieldScheme* scheme);
    void SetFormulas(ReportFormulaCollection* formulas);

private:
    CRefcountPtr<CReportFieldScheme> m_scheme;
    CRefcountPtr<ReportFormulaCollection> m_formulas;
};

// The document's data from its record; false (data left as it was) when the document has none.
// Failed calls of the word processor raise COM errors.
bool ReadReportDocumentData(IDispatch* document, CRefcountPtr<CReportDocumentData>& data);
// Replaces every record of the document's data by one at the start of its main text.
void WriteReportDocumentData(IDispatch* document, const CReportDocumentData& data);
} // namespace quarnet
