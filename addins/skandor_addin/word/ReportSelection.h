#pragma once
// What lies at a selection of the word processor: its report document and the section it begins
// in, and the report element at it (a report field, a document-property field, a clipart, or a
// report, notations or summary table). Every command starts from it. Failed calls of the word
// processor raise COM errors; a selection without such an element simply finds none.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CClipartShape;
class CNotationsTable;
class CReportDocument;
class CReportDocumentManager;
class CReportField;
class CReportSection;
class CReportTable;
class CSummaryTable;
class DocPropertyField;

class CReportSelection : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CReportSelection(IDispatch* selection, CReportDocumentManager* documents);
    ~CReportSelection() override;

    IDispatch* GetWordSelection() const { return m_selection; }

    // The report document of the selection's document (made on first use).
    void GetDocument(CRefcountPtr<CReportDocument>& document);
    // The section the selection begins in.
    void GetSection(CRefcountPtr<CReportSection>& section);

    // The first field of the current section that lies at the selection's start (from its
    // opening mark to the end of its result) and is of the kind; fields in text boxes are not
    // looked at.
    bool GetReportField(CRefcountPtr<CReportField>& field);
    bool GetDocPropertyField(CRefcountPtr<DocPropertyField>& field);
    // The one selected inline clipart, else the one selected floating clipart.
    bool GetClipart(CRefcountPtr<CClipartShape>& clipart);
    // The one table of the selection: loose, the selection starts inside it; strict, the
    // selection is the whole table.
    bool GetTable(bool strict, CComPtr<IDispatch>& table);
    bool GetReportTable(bool strict, CRefcountPtr<CReportTable>& table);
    bool GetNotationsTable(bool strict, CRefcountPtr<CNotationsTable>& table);
    bool GetSummaryTable(bool strict, CRefcountPtr<CSummaryTable>& table);
    // The image index of the clipart at the selection; -1 without one or when its control cannot
    // be reached.
    int GetClipartImageIndex();

private:
    // The fields of the current section that lie at the selection's start, in the section's order;
    // the visitor answers true to stop.
    template <class Visit> bool FindFieldAtSelection(Visit visit);

    CComPtr<IDispatch> m_selection;
    CRefcountPtr<CReportDocumentManager> m_documents;
};
} // namespace quarnet
