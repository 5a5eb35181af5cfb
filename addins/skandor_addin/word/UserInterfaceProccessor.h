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

#include <initializer_list>

namespace quarnet
{
class CReportDocument;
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
    // What a command has found when its checks passed.
    struct Context;
    enum Step : unsigned
    {
        e_Document = 1,     // D: a document is open
        e_Legacy = 2,       // L: no elements of the old report system are left
        e_Finished = 4,     // F: a finished report, not a template
        e_Placeholder = 8,  // P: the section has an infrared clipart
        e_DataProvider = 16 // V: the document has a data provider
    };

    // Runs the checks in the order given; false (after telling the user) when one fails.
    bool Check(Context& context, std::initializer_list<Step> steps, const char* placeholderKey = nullptr,
               const char* placeholderText = nullptr);
    bool CheckLegacy(Context& context);
    bool CheckPlaceholder(Context& context, const char* key, const char* text);

    // Runs a command, showing a COM error that ends it.
    template <class Command> void Run(Command command);

    void EditElement(Context& context);
    void DeleteElement(Context& context);
    void StartFrameEditor(Context& context);
    void EditClipartSettings(Context& context, bool refresh);

    CComPtr<IDispatch> m_application;
    CRefcountPtr<CReportDocumentManager> m_documents;
    CRefcountPtr<CReportFrameEditorManager> m_editors;
};
} // namespace quarnet
