#pragma once
// The add-in's view of one open document as a thermography report: its sections (frame
// sections show one report frame each, text sections the rest), its report flags, its stored
// data (formulas and notation scheme), the field schemes its fields can show, the report data
// provider that serves its frames, its summary-table data, preview and macros, and the events
// sent to the editors that watch it. All work runs on the word processor's main thread; failed
// calls of the word processor raise COM errors unless an operation says otherwise.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CReportDocument;
class CReportFieldScheme;
class CReportSection;
class CReportWindow;
class CSummaryTableFieldScheme;
class IReportDataProvider;
class ISummaryTableDataSource;
class ReportFormulaCollection;
class ReportTemplateInfo;

// What an editor hears of its document; every operation does nothing unless overridden.
class IReportDocumentEventSink
{
public:
    virtual ~IReportDocumentEventSink() = default;
    virtual void OnBeforeSave(CReportDocument* /*document*/) {}
    virtual void OnBeforeClose(CReportDocument* /*document*/) {}
    virtual void OnClosed(CReportDocument* /*document*/) {}
};

class CReportDocument : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The custom document property holding the report flags; bit 1: frames share pages.
    static constexpr const char* kReportFlagsProperty = "ReportFlags";
    enum : int
    {
        e_FramesSharePages = 1
    };

    explicit CReportDocument(IDispatch* document);
    ~CReportDocument() override;

    IDispatch* GetWordDocument() const { return m_document; }

    // Sections, by the word processor's 1-based index.
    long GetSectionCount();
    CRefcountPtr<CReportSection> GetSection(long index);
    void GetFrameSections(std::vector<CRefcountPtr<CReportSection>>& sections);
    CRefcountPtr<CReportSection> InsertEmptySection(long index, bool newPage);
    CRefcountPtr<CReportSection> InsertSectionCopy(long index, long sourceIndex, bool newPage);
    void DeleteSection(long index);

    // Flags: cached after the first read; an absent property is 0, a value that is no number
    // raises its conversion error.
    int ReadReportFlags();
    bool HasReportFlags(int mask);
    void SetReportFlag(int mask, bool on);
    // Nothing when the value equals the cached flags; otherwise the document becomes unsaved.
    void WriteReportFlags(int value);

    // The stored data.
    bool GetFormulas(CRefcountPtr<ReportFormulaCollection>& formulas);
    void SetFormulas(ReportFormulaCollection* formulas);
    void SetNotationFieldScheme(CReportFieldScheme* scheme);
    bool GetNotationFieldScheme(CRefcountPtr<CReportFieldScheme>& scheme);

    // Field schemes; parts: 1 the provider's global scheme, 2 the notation scheme, 4 the formulas.
    bool GetFieldScheme(CRefcountPtr<CReportFieldScheme>& scheme, int parts);
    bool GetFormulaFieldScheme(CRefcountPtr<CReportFieldScheme>& scheme);
    bool GetSummaryTableFieldScheme(CRefcountPtr<CSummaryTableFieldScheme>& scheme);

    // The provider: the cached one while it answers, else the linked one, the only registered one
    // or the one the user chooses; false when the user cancels the choice.
    bool GetDataProvider(CRefcountPtr<IReportDataProvider>& provider);
    void SetDataProvider(IReportDataProvider* provider);

    void GetSummaryTableDataSource(CRefcountPtr<ISummaryTableDataSource>& source);
    void UpdateSummaryTables();

    void RecalculateFormulas();
    void UpdateAllFields();
    void UpdatePreview();
    void GetTemplateInfo(ReportTemplateInfo& info);

    // Whether the document has report document properties (custom properties named with a
    // leading underscore); false for any failure of the word processor.
    bool HasReportDocumentProperties();

    int NeedsLegacyConversion();
    int ConvertLegacy();
    HRESULT RunDocumentMacro(const CString& name);
    // The format to save in: a template 1 (before version 12) or 14, a document 0 or 12.
    long GetSaveFormat();
    bool IsNotTemplate();
    void GetWindow(CRefcountPtr<CReportWindow>& window);

    // Sinks are not counted; a removed sink leaves an empty place that the next added one takes.
    void AddEventSink(IReportDocumentEventSink* sink);
    void RemoveEventSink(IReportDocumentEventSink* sink);
    void FireBeforeSave();
    void FireBeforeClose();
    void FireClosed();

private:
    CComPtr<IDispatch> GetApplication();
    void SplitSections(std::vector<CRefcountPtr<CReportSection>>& frames,
                       std::vector<CRefcountPtr<CReportSection>>& texts);

    std::vector<IReportDocumentEventSink*> m_sinks;
    CComPtr<IDispatch> m_document;
    CRefcountPtr<IReportDataProvider> m_provider;
    int m_flags = -1;
    bool m_legacyConverted = false;
};
} // namespace quarnet
