#pragma once
// The add-in's command processor: every command of the ribbon and the command bar, and the word
// processor's double-click, come here. For each command it finds the document and the report
// element at the insertion point, checks that the command is available there (telling the user
// in a message box when it is not) and runs it; a COM error that ends a command is shown in the
// error dialog. It keeps nothing between commands.

#include "WordAppEventHandler.h"

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "win/String.h"

#include <functional>
#include <initializer_list>

namespace quarnet
{
class CClipartShape;
class CNotationsTable;
class CReportClipartTraits;
class CReportDocument;
class CReportField;
class DocPropertyField;
class CReportTable;
class CSummaryTable;
class CReportDocumentManager;
class CReportFrameEditorManager;
class CReportSection;
class CReportSelection;
class IReportDataProvider;

class CUserInterfaceProccessor : public IWordAppEventHandler, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CUserInterfaceProccessor(IDispatch* application, CReportDocumentManager* documents,
                             CReportFrameEditorManager* editors);
    ~CUserInterfaceProccessor() override;

    // Sections.
    void OnSectionBrowse();
    void OnSectionInsertBreak();
    void OnSectionDelete();
    void OnSectionDuplicate();
    void OnSectionPrevious();
    void OnSectionNext();
    void OnDocumentProperties();
    // Cliparts: one of the provider's clipart scheme by its id, or the one chosen among all.
    void OnPlaceholderInsert(const CString& clipartId);
    void OnPlaceholderAll();
    // Fields and tables; kind 0 an image-info table, 1 an analysis-info table.
    void OnInsertField();
    void OnInsertDocPropertyField();
    void OnInsertReportTable(int kind);
    void OnInsertNotationsTable();
    void OnInsertSummaryTable();
    void OnUpdateSummaryTable();
    // The element at the insertion point: report field, document-property field, report table,
    // notations table, summary table, clipart, the first found.
    void OnEditElement();
    void OnDeleteElement();
    void OnSelectNotations();
    void OnEditFormulas();
    // The data provider's settings, about window and home page.
    void OnSettings();
    void OnAbout();
    void OnHomePage();

    // A double click on a clipart, a report field or a whole report, notations or summary table
    // is the add-in's: the word processor's own action is cancelled.
    void OnWindowBeforeDoubleClick(IDispatch* selection, VARIANT_BOOL* cancel) override;

private:
    // What a command works on: the selection, its report document and section, and the data
    // provider once asked for.
    struct Context;

    // D: the open document's selection, document and section; false (told) without a document.
    bool OpenDocument(Context& context);
    // L: false when the document still holds elements of the old report system and the user may
    // not or will not convert them.
    bool CheckLegacy(Context& context);
    // A command that works on the open report: D and L, then the action (errors shown as every
    // command shows them).
    void RunOnReport(const std::function<void(Context&)>& action);
    // F: false (told) in a template.
    bool CheckFinished(Context& context);
    // P: false (told with the message) when the current section has no infrared clipart.
    bool CheckPlaceholder(Context& context, const char* key, const char* text);
    // V: false (silently) when the document gets no data provider.
    bool CheckDataProvider(Context& context);

    void EditElement(Context& context);
    void DeleteElement(Context& context);
    void InsertClipart(Context& context, const CReportClipartTraits& found);
    void EditClipartSettings(Context& context, CClipartShape* shape);
    // Refreshes the section's clipart of the image from the provider, with the formulas.
    void RefreshClipartImage(Context& context, int imageIndex);
    // The insertion point: the selection collapsed to its start, and its range.
    CComPtr<IDispatch> InsertionPoint(Context& context);
    void InsertReportField(Context& context);
    void EditReportField(Context& context, CReportField* field);
    void InsertDocPropertyField(Context& context);
    void EditDocPropertyField(Context& context, DocPropertyField* field);
    void InsertReportTable(Context& context, int kind);
    void EditReportTable(Context& context, CReportTable* table);
    void InsertNotationsTable(Context& context);
    void EditNotationsTable(Context& context, CNotationsTable* table);
    void EditSummaryTable(Context& context);
    // The frame editor of the section's image; with a clipart, of that clipart's image.
    void StartFrameEditor(Context& context, int imageIndex, CClipartShape* shape);
    void MoveToTableStart(IDispatch* table);

    CComPtr<IDispatch> m_application;
    CRefcountPtr<CReportDocumentManager> m_documents;
    CRefcountPtr<CReportFrameEditorManager> m_editors;
};
} // namespace quarnet
