/*
 * Carries out the add-in's commands on the report that is open in the word processor. A command
 * runs inside RunCommand, which turns a COM error into a dialog, and keeps its state in a Context
 * on the stack. OpenDocument fills that Context from the current selection, and the checks that
 * follow decide whether the work goes on; CheckDataProvider also supplies the provider that later
 * steps use. Fields and tables are inserted only after their dialog is confirmed. A double click
 * takes the same path, but gets its selection from the event and picks the editor by the element
 * found there.
 */
#include "UserInterfaceProccessor.h"

#include "ClipartSettingsDialog.h"
#include "DialogNotationsTable.h"
#include "DialogProgressIndicator.h"
#include "DialogReportCliparts.h"
#include "DialogReportFields.h"
#include "DialogReportSettings.h"
#include "DialogReportTable.h"
#include "DialogSummaryTable.h"
#include "DocPropertyField.h"
#include "DocPropertyFieldDialog.h"
#include "DocumentPropertiesDialog.h"
#include "FormulasDialog.h"
#include "ReportDocument.h"
#include "ReportDocumentManager.h"
#include "ReportField.h"
#include "ReportFormula.h"
#include "ReportSection.h"
#include "ReportSelection.h"
#include "ReportWindow.h"
#include "WordCalls.h"
#include "WordReportFrameEditorFeedback.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "officebridge/OfficeBridge.h"
#include "shell/ShellExecute.h"
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ComNativeReportClipart.h"
#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/ReportTable.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_addin/content/SummaryTableFieldScheme.h"
#include "skandor_addin/content/SummaryTableStructure.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/ReportFrameEditorManager.h"
#include "word/Word.h"

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// Selection.InsertBreak: a section break that starts a new page.
constexpr long kSectionBreakNextPage = 2;
// Selection.GoTo: sections, the next or the previous one.
constexpr long kGoToSection = 0, kGoToNext = 2, kGoToPrevious = 3;
// Range.Collapse to the start.
constexpr long kCollapseStart = 1;
// The clipart belongs to one of the section's infrared images.
constexpr DWORD kClipartOfInfraredImage = 4;
// A report flag: frames share pages.
constexpr int kFramesSharePages = 1;

void Inform(const char* key, const char* text)
{
    AfxMessageBox(TranslateText(key, text), MB_OK | MB_ICONINFORMATION);
}

// Runs a command; a COM error ends it and is shown with its details. What the command changed
// before stays.
template <class Command> void RunCommand(Command command)
{
    // Just _com_error is caught, so other exceptions pass on to the caller. The _com_issue_error
    // calls deeper in the commands rely on this handler to end the command and show the dialog.
    try
    {
        command();
    }
    catch (const _com_error& error)
    {
        CDumpComErrorHandler::ShowDumpErrorDialog(
            TranslateText("QV000191", "This command cannot complete. An unexpected system error has happened."), error);
    }
}
} // namespace

// What one command works on. It is a local of the command's lambda, so its references are released
// when the command ends. Open sets selection, document and section; provider stays empty until
// CheckDataProvider succeeds, so code that uses it must come after that check.
struct CUserInterfaceProccessor::Context
{
    CRefcountPtr<CReportSelection> selection;
    CRefcountPtr<CReportDocument> document;
    CRefcountPtr<CReportSection> section;
    CRefcountPtr<IReportDataProvider> provider;

    // Over a selection of the word processor.
    void Open(IDispatch* wordSelection, CReportDocumentManager* documents)
    {
        selection = new CReportSelection(wordSelection, documents);
        selection->GetDocument(document);
        selection->GetSection(section);
    }
    // The owner window for dialogs. It is reached through the document, so Open must have run
    // before.
    CWnd* Window()
    {
        CRefcountPtr<CReportWindow> window;
        document->GetWindow(window);
        return window->GetWnd();
    }
};

CUserInterfaceProccessor::CUserInterfaceProccessor(IDispatch* application, CReportDocumentManager* documents,
                                                   CReportFrameEditorManager* editors)
    : m_application(application), m_documents(documents), m_editors(editors)
{
}

CUserInterfaceProccessor::~CUserInterfaceProccessor() = default;

// ---------------------------------------------------------------------------------------------
// The checks

bool CUserInterfaceProccessor::OpenDocument(Context& context)
{
    // Without a document the word processor has no selection to give (or refuses the call).
    VARIANT answer;
    // Makes the VariantClear below valid even when the call fails or is never made.
    VariantInit(&answer);
    // A null application is turned into a failed result, so it ends in the same message as a
    // missing document.
    const HRESULT hr = m_application
                           ? com::InvokeByDispid(m_application, AppSelection, DISPATCH_PROPERTYGET, nullptr, 0, &answer)
                           : E_POINTER;
    // The smart pointer takes its own reference before VariantClear gives up the one in the
    // variant. In the opposite order the selection could be released before it is used.
    CComPtr<IDispatch> selection;
    if (SUCCEEDED(hr) && answer.vt == VT_DISPATCH)
        selection = answer.pdispVal;
    VariantClear(&answer);
    if (!selection)
    {
        Inform("QV000192", "This command is not available, because no document is open.");
        return false;
    }
    context.Open(selection, m_documents);
    return true;
}

// Decides whether the command may go on, and may change the document while doing so: an old
// template is converted once the user agrees, an old finished report is refused, and a document
// with nothing to convert passes without a question. It reads context.document, so OpenDocument
// must have succeeded first.
bool CUserInterfaceProccessor::CheckLegacy(Context& context)
{
    int needs = 0;
    try
    {
        needs = context.document->NeedsLegacyConversion();
    }
    catch (const _com_error&)
    {
        needs = 0; // a document whose content cannot be read has nothing to convert
    }
    if (needs == 0)
        return true;
    if (context.document->IsNotTemplate())
    {
        Inform("QV000315",
               "This command is not available, because the document was created by the old version of report system.");
        return false;
    }
    if (AfxMessageBox(TranslateText("QV000316", "This report template should be converted into the new format. This "
                                                "will make it incompatible with the old report system. Proceed?"),
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // Stands outside the try block above, so a COM error during the conversion is not mistaken for
    // "nothing to convert" but ends the whole command through RunCommand.
    context.document->ConvertLegacy();
    return true;
}

bool CUserInterfaceProccessor::CheckFinished(Context& context)
{
    if (context.document->IsNotTemplate())
        return true;
    Inform("QV000193", "This command is only available in finished reports, it cannot be executed for templates.");
    return false;
}

// A section counts as having a placeholder when it holds the infrared clipart. The message comes
// from the caller, because OnInsertField points the user to another command instead of using the
// common text.
bool CUserInterfaceProccessor::CheckPlaceholder(Context& context, const char* key, const char* text)
{
    if (context.section->HasClipart(CReportSection::kInfraredClipartId))
        return true;
    Inform(key, text);
    return false;
}

// Shows no message of its own, unlike the other checks, so a command that stops here just ends. On
// success context.provider is set for the steps that follow.
bool CUserInterfaceProccessor::CheckDataProvider(Context& context)
{
    return context.document->GetDataProvider(context.provider) && context.provider;
}

// The common frame for commands that need an open document in the current format but no data
// provider. The order of the two checks is fixed, as CheckLegacy reads the document that
// OpenDocument fills in. Capturing the action by reference works because RunCommand calls the
// lambda before it returns.
void CUserInterfaceProccessor::RunOnReport(const std::function<void(Context&)>& action)
{
    RunCommand(
        [this, &action]
        {
            Context c;
            if (!OpenDocument(c) || !CheckLegacy(c))
                return;
            action(c);
        });
}

namespace
{
// Shared by the section browse command and the commands that insert report and notations tables.
constexpr const char* kNoPlaceholderKey = "QV000195";
constexpr const char* kNoPlaceholderText =
    "This command needs image placeholders. Current section does not have any placeholder.";
} // namespace

// ---------------------------------------------------------------------------------------------
// Sections

void CUserInterfaceProccessor::OnSectionBrowse()
{
    // The order of the checks matters. CheckFinished comes before CheckLegacy, so a template is
    // turned away without first being offered a conversion. The provider comes last and is needed
    // by StartFrameEditor.
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c) || !CheckFinished(c) || !CheckLegacy(c) ||
                !CheckPlaceholder(c, kNoPlaceholderKey, kNoPlaceholderText) || !CheckDataProvider(c))
                return;
            // A negative index, which stands for no clipart image at the selection, falls back to
            // the first image: -1 becomes 0, while 2 stays 2.
            const int imageIndex = c.selection->GetClipartImageIndex();
            StartFrameEditor(c, imageIndex < 0 ? 0 : imageIndex, nullptr);
        });
}

void CUserInterfaceProccessor::OnSectionInsertBreak()
{
    RunOnReport([](Context& c)
                { wordcall::Method(c.selection->GetWordSelection(), RangeInsertBreak, {Arg(kSectionBreakNextPage)}); });
}

void CUserInterfaceProccessor::OnSectionDelete()
{
    RunOnReport([](Context& c) { c.document->DeleteSection(c.section->GetIndex()); });
}

void CUserInterfaceProccessor::OnSectionDuplicate()
{
    RunOnReport(
        [](Context& c)
        {
            // Tests one bit of the flags and hands it on inverted: flags of 3 give 3 & 1 = 1, so
            // sharePages is true and the last argument of InsertSectionCopy is false.
            const bool sharePages = (c.document->ReadReportFlags() & kFramesSharePages) != 0;
            const long index = c.section->GetIndex();
            // The copy goes directly behind its source: a section with index 2 is copied to index
            // 3. The GoTo below depends on this place, since "next section" then leads from the
            // source to the new copy.
            CRefcountPtr<CReportSection> copy = c.document->InsertSectionCopy(index + 1, index, !sharePages);
            copy->Clean();
            wordcall::Method(c.selection->GetWordSelection(), SelGoTo, {Arg(kGoToSection), Arg(kGoToNext)});
        });
}

void CUserInterfaceProccessor::OnSectionPrevious()
{
    RunOnReport(
        [](Context& c) {
            wordcall::Method(c.selection->GetWordSelection(), SelGoTo, {Arg(kGoToSection), Arg(kGoToPrevious)});
        });
}

void CUserInterfaceProccessor::OnSectionNext()
{
    RunOnReport(
        [](Context& c) {
            wordcall::Method(c.selection->GetWordSelection(), SelGoTo, {Arg(kGoToSection), Arg(kGoToNext)});
        });
}

void CUserInterfaceProccessor::OnDocumentProperties()
{
    // CheckLegacy and CheckFinished are left out, so the properties can be opened for templates
    // and for old documents without a conversion.
    RunCommand(
        [this]
        {
            Context c;
            CWaitCursor wait;
            if (!OpenDocument(c))
                return;
            DocumentPropertiesDialog dialog(c.document, DocumentPropertiesDialog::e_Edit, c.Window());
            dialog.DoModal();
        });
}

// ---------------------------------------------------------------------------------------------
// Cliparts

void CUserInterfaceProccessor::OnPlaceholderInsert(const CString& clipartId)
{
    RunCommand(
        [this, &clipartId]
        {
            Context c;
            if (!OpenDocument(c) || !CheckLegacy(c) || !CheckDataProvider(c))
                return;
            CRefcountPtr<CReportClipartScheme> scheme;
            c.provider->GetClipartScheme(scheme);
            // A provider that gives no scheme is treated like one that does not know the id: both
            // end in the message below.
            const CReportClipartTraits* found = scheme ? scheme->FindClipartById(clipartId) : nullptr;
            if (!found)
            {
                Inform("QV000197", "This placeholder is not supported by report data provider.");
                return;
            }
            InsertClipart(c, *found);
        });
}

void CUserInterfaceProccessor::OnPlaceholderAll()
{
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c) || !CheckLegacy(c) || !CheckDataProvider(c))
                return;
            CRefcountPtr<CReportClipartScheme> scheme;
            c.provider->GetClipartScheme(scheme);
            CDialogReportCliparts dialog(scheme, c.Window());
            CRefcountPtr<CReportClipartTraits> chosen;
            // Cancel, or OK without a chosen clipart, leaves the document as it was.
            if (dialog.DoModal() != IDOK || !dialog.GetSelectedTraits(chosen) || !chosen)
                return;
            InsertClipart(c, *chosen);
        });
}

// Puts a clipart at the selection and fills it from the provider. The traits are copied and
// numbered first, then the shape is inserted, then the user may have to choose an image, and at
// the end the section's pictures are refreshed. The refresh uses c.provider, so callers must have
// passed CheckDataProvider.
void CUserInterfaceProccessor::InsertClipart(Context& c, const CReportClipartTraits& found)
{
    const CString infrared = CReportSection::kInfraredClipartId;
    // In a section without an infrared image, the infrared clipart is the one kind that may be
    // inserted.
    if (found.GetId() != infrared && !c.section->HasClipart(infrared))
    {
        Inform("QV000481", "The Infrared Image placeholder must be inserted first.");
        return;
    }
    // Works on a copy, because the image index set below belongs to this one insertion and not to
    // the scheme's description of the clipart.
    CReportClipartTraits traits(found);
    bool ask = false;
    // A clipart tied to an infrared image keeps the index from its traits, and the user is asked
    // only when there is a choice: one infrared image leaves ask false, two make it true. Another
    // clipart is numbered by how many of its kind the section already has: none gives index 0, two
    // give index 2. The count must be taken before the insertion, or the new shape would count
    // itself.
    if (traits.GetOptions() & kClipartOfInfraredImage)
        ask = CountCliparts(c.section->GetRange(), infrared) > 1;
    else
        traits.SetImageIndex(CountCliparts(c.section->GetRange(), traits.GetId()));

    CComPtr<IDispatch> range = wordcall::Object(c.selection->GetWordSelection(), SelRange);
    CRefcountPtr<CClipartShape> shape = CClipartShape::FromInlineShape(InsertClipartShape(range, traits));
    IComNativeReportClipart* clipart = nullptr;
    // Without its control the shape cannot be set up or refreshed, so this is raised as a COM
    // error for RunCommand to show.
    if (!shape->GetControl(clipart) || clipart == nullptr)
        _com_issue_error(E_FAIL);
    if (ask)
    {
        // The user picks the image of the new clipart; a cancelled choice takes it out again.
        INT_PTR answer = IDCANCEL;
        {
            // The inner block destroys the dialog, which was given the clipart pointer, before
            // shape->Delete() can take that clipart away.
            ClipartSettingsDialog settings(clipart, c.Window());
            answer = settings.DoModal();
        }
        if (answer != IDOK)
        {
            shape->Delete();
            return;
        }
    }
    // The index is read back from the control and not from the local traits, because the settings
    // dialog may have changed it.
    RefreshClipartImage(c, clipart->GetTraits()->GetImageIndex());
}

void CUserInterfaceProccessor::RefreshClipartImage(Context& c, int imageIndex)
{
    CRefcountPtr<ReportFormulaCollection> formulas;
    CRefcountPtr<CReportFieldScheme> fields;
    // The field scheme is fetched only when the document has at least one formula. Otherwise
    // fields stays null and the picture is filled without it.
    if (c.document->GetFormulas(formulas) && formulas && !formulas->m_formulas.empty())
        c.document->GetFieldScheme(fields, 3);
    c.section->FillFromProvider(imageIndex, c.provider, fields, formulas);
}

// Lets the user change a clipart's settings. In a template the work ends with the dialog, while a
// finished report also gets its picture filled again. The provider is asked for only at that
// point, so callers need not have it, and a template can be edited without one.
void CUserInterfaceProccessor::EditClipartSettings(Context& c, CClipartShape* shape)
{
    IComNativeReportClipart* clipart = nullptr;
    if (!shape->GetControl(clipart) || clipart == nullptr)
        _com_issue_error(E_FAIL);
    ClipartSettingsDialog settings(clipart, c.Window());
    if (settings.DoModal() != IDOK || !c.document->IsNotTemplate())
        return;
    if (!CheckDataProvider(c))
        return;
    // Read after the dialog, so the refresh goes to the image the clipart belongs to now, not to
    // the one it had before.
    RefreshClipartImage(c, clipart->GetTraits()->GetImageIndex());
}

// ---------------------------------------------------------------------------------------------
// Fields and tables

void CUserInterfaceProccessor::OnInsertField()
{
    // With the selection on a report field, the command edits that field instead of inserting
    // another. This test comes before the placeholder check, so an existing field can still be
    // edited in a section that has no infrared image.
    RunOnReport(
        [this](Context& c)
        {
            CRefcountPtr<CReportField> field;
            if (c.selection->GetReportField(field))
            {
                EditReportField(c, field);
                return;
            }
            if (!CheckPlaceholder(c, "QV001451",
                                  "Report Field needs IR placeholder to take values from. Use Document Property Field "
                                  "to create fields not linked to any image."))
                return;
            InsertReportField(c);
        });
}

// Gives the range where new content goes, and moves the user's selection on the way. Collapsing it
// to its start keeps selected text from being part of the range and so from being replaced.
// Callers ask for it after their dialog is confirmed, so a cancelled dialog leaves the selection
// untouched.
CComPtr<IDispatch> CUserInterfaceProccessor::InsertionPoint(Context& c)
{
    IDispatch* selection = c.selection->GetWordSelection();
    wordcall::Method(selection, RangeCollapse, {Arg(kCollapseStart)});
    return wordcall::Object(selection, SelRange);
}

namespace
{
// The values of all the section's images merged; no formula values (a formula field shows "--"
// until the document's fields are recalculated).
ReportFieldValueSet SectionValueSetOfCommand(CReportSection& section)
{
    CRefcountPtr<CReportFieldValueCollection> values;
    // A failed read does not stop the command: the pointer is reset, and the set is built without
    // image values.
    if (!section.GetFieldValues(-1, values))
        values = nullptr;
    return ReportFieldValueSet(values, nullptr);
}
} // namespace

void CUserInterfaceProccessor::InsertReportField(Context& c)
{
    CRefcountPtr<CReportFieldScheme> scheme;
    // Without a scheme there are no fields to offer, so the command ends without a message.
    // Editing a field and working with report tables begin with the same test.
    if (!c.document->GetFieldScheme(scheme, 7) || !scheme)
        return;
    CDialogReportFields dialog(scheme, c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    CComPtr<IDispatch> at = InsertionPoint(c);
    CRefcountPtr<CReportField> field;
    CReportField::Insert(at, dialog.GetFieldText(), SectionValueSetOfCommand(*c.section), field);
}

// Opens the dialog with the field's present name and then changes that same field in place. The
// values come from the section of the current selection.
void CUserInterfaceProccessor::EditReportField(Context& c, CReportField* field)
{
    CRefcountPtr<CReportFieldScheme> scheme;
    if (!c.document->GetFieldScheme(scheme, 7) || !scheme)
        return;
    CDialogReportFields dialog(scheme, field->GetName(), c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    field->SetValue(dialog.GetFieldText(), SectionValueSetOfCommand(*c.section));
}

void CUserInterfaceProccessor::OnInsertDocPropertyField()
{
    // CheckLegacy and CheckPlaceholder are left out, as a document property field takes nothing
    // from an image. Like OnInsertField, the command edits a field it finds at the selection and
    // inserts one otherwise.
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c))
                return;
            CRefcountPtr<DocPropertyField> property;
            if (c.selection->GetDocPropertyField(property))
                EditDocPropertyField(c, property);
            else
                InsertDocPropertyField(c);
        });
}

void CUserInterfaceProccessor::InsertDocPropertyField(Context& c)
{
    DocPropertyFieldDialog dialog(c.document, c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    CComPtr<IDispatch> at = InsertionPoint(c);
    CRefcountPtr<DocPropertyField> field;
    DocPropertyField::Insert(at, dialog.PropertyName, field);
}

void CUserInterfaceProccessor::EditDocPropertyField(Context& c, DocPropertyField* field)
{
    DocPropertyFieldDialog dialog(c.document, c.Window());
    // Set before DoModal, so the dialog starts from the property the field shows now.
    dialog.PropertyName = field->GetPropertyName();
    if (dialog.DoModal() != IDOK)
        return;
    field->SetPropertyName(dialog.PropertyName);
}

void CUserInterfaceProccessor::OnInsertReportTable(int kind)
{
    RunCommand(
        [this, kind]
        {
            Context c;
            if (!OpenDocument(c) || !CheckLegacy(c) || !CheckPlaceholder(c, kNoPlaceholderKey, kNoPlaceholderText))
                return;
            InsertReportTable(c, kind);
        });
}

void CUserInterfaceProccessor::InsertReportTable(Context& c, int kind)
{
    CRefcountPtr<CReportFieldScheme> scheme;
    if (!c.document->GetFieldScheme(scheme, 7) || !scheme)
        return;
    // The starting point for the dialog, with the kind the button brought along:
    // InsertAnalysisInfoTable arrives here as 1. The user may change the structure, so the code
    // below reads dialog.GetStructure() and not this object.
    const CReportTableStructure structure(0, kind, *scheme);
    CDialogReportTable dialog(scheme, structure, c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    // Reads the values of the one image that the confirmed structure names. If there are none, the
    // table is still inserted, with a null collection.
    CRefcountPtr<CReportFieldValueCollection> values;
    if (!c.section->GetFieldValues(dialog.GetStructure().m_irIndex, values))
        values = nullptr;
    CComPtr<IDispatch> at = InsertionPoint(c);
    CRefcountPtr<CReportTable> table;
    CReportTable::Insert(at, dialog.GetStructure(), values, table);
}

// Starts the dialog from the table's own structure and updates the existing table instead of
// replacing it.
void CUserInterfaceProccessor::EditReportTable(Context& c, CReportTable* table)
{
    CRefcountPtr<CReportFieldScheme> scheme;
    if (!c.document->GetFieldScheme(scheme, 7) || !scheme)
        return;
    CDialogReportTable dialog(scheme, table->GetStructure(), c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    table->Update(dialog.GetStructure(), SectionValueSetOfCommand(*c.section));
}

void CUserInterfaceProccessor::OnInsertNotationsTable()
{
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c) || !CheckLegacy(c) || !CheckPlaceholder(c, kNoPlaceholderKey, kNoPlaceholderText))
                return;
            InsertNotationsTable(c);
        });
}

void CUserInterfaceProccessor::InsertNotationsTable(Context& c)
{
    // Starts from a default structure and needs no field scheme, unlike a report table.
    CDialogNotationsTable dialog(CNotationsTableStructure(), c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    const CNotationsTableStructure& structure = dialog.GetStructure();
    CRefcountPtr<CNotationsTableData> data;
    // Missing data does not prevent the insertion; the table is then created with null data.
    if (!c.section->GetNotationsTableData(structure.m_irIndex, data))
        data = nullptr;
    CComPtr<IDispatch> at = InsertionPoint(c);
    CRefcountPtr<CNotationsTable> table;
    CNotationsTable::Insert(at, structure, data, true, table);
}

void CUserInterfaceProccessor::EditNotationsTable(Context& c, CNotationsTable* table)
{
    CDialogNotationsTable dialog(table->GetStructure(), c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    const CNotationsTableStructure& structure = dialog.GetStructure();
    // The dialog may have moved the table to another image, so the data is read for the index in
    // the new structure, not for the one the table had before.
    CRefcountPtr<CNotationsTableData> data;
    if (!c.section->GetNotationsTableData(structure.m_irIndex, data))
        data = nullptr;
    table->Update(structure, data, true);
}

void CUserInterfaceProccessor::OnInsertSummaryTable()
{
    // Inserting and editing share one method; EditSummaryTable decides by what the selection is
    // on.
    RunOnReport([this](Context& c) { EditSummaryTable(c); });
}

namespace
{
// While a summary table is built or refilled: the progress window over the document's window and
// the word processor's screen updates held off; both end with the work, also on failure.
class SummaryTableWorkScope
{
public:
    SummaryTableWorkScope(IDispatch* application, const char* text, CWnd* window)
        : m_progress(TranslateText(text), window), m_blocker(application)
    {
    }

private:
    // The order of these two members counts. The progress window is created before screen updates
    // are blocked, and since members are destroyed in reverse, updates are released before the
    // window goes away.
    CDialogProgressIndicator m_progress;
    Word::CWordScreenUpdatingBlocker m_blocker;
};
} // namespace

// Edits the summary table at the selection, or inserts a new one when there is none. The table is
// looked up here and not passed in, so a caller that wants to edit must leave the selection on it.
void CUserInterfaceProccessor::EditSummaryTable(Context& c)
{
    // New or edited, the table needs the document's summary-table fields.
    CRefcountPtr<CSummaryTableFieldScheme> scheme;
    if (!c.document->GetSummaryTableFieldScheme(scheme) || !scheme)
        return;
    CRefcountPtr<CSummaryTable> table;
    if (c.selection->GetSummaryTable(false, table))
    {
        CDialogSummaryTable dialog(scheme, table->GetStructure(), c.Window());
        if (dialog.DoModal() != IDOK)
            return;
        CRefcountPtr<ISummaryTableDataSource> source;
        c.document->GetSummaryTableDataSource(source);
        // Created after the settings dialog has closed, so screen updates are not held off while
        // the user is still choosing. It lasts until the return below.
        SummaryTableWorkScope work(m_application, "**(QV000480_Updating summary table) ...", c.Window());
        table->Update(dialog.GetStructure(), source);
        return;
    }

    CDialogSummaryTable dialog(scheme, c.Window());
    if (dialog.DoModal() != IDOK)
        return;
    CRefcountPtr<ISummaryTableDataSource> source;
    c.document->GetSummaryTableDataSource(source);
    CComPtr<IDispatch> at = InsertionPoint(c);
    // Applies to templates whose section has an infrared image. In a finished report, or in a
    // section without such an image, the table goes in at the insertion point itself.
    if (!c.document->IsNotTemplate() && c.section->HasClipart(CReportSection::kInfraredClipartId))
    {
        // The section is copied for every reported image, so the table gets a section of its own:
        // before this one when the insertion point is at its very start, else behind it.
        const long index = c.section->GetIndex();
        // Compares character positions. With section index 3 starting at 500, an insertion point
        // at 500 puts the new section at index 3, in front of the old one; an insertion point at
        // 620 puts it at index 4, behind.
        const bool atStart = wordcall::Long(at, RangeStart) == wordcall::Long(c.section->GetStartRange(), RangeStart);
        const bool sharePages = (c.document->ReadReportFlags() & kFramesSharePages) != 0;
        CRefcountPtr<CReportSection> own = c.document->InsertEmptySection(atStart ? index : index + 1, !sharePages);
        // The new section is selected so that the selection's range, read next, lies inside it.
        // Until that assignment, at still refers to the old insertion point, and the table would
        // land in the repeated section.
        wordcall::Method(own->GetStartRange(), RangeSelect);
        at = wordcall::Object(c.selection->GetWordSelection(), SelRange);
    }
    SummaryTableWorkScope work(m_application, "**(QV000479_Building summary table) ...", c.Window());
    CRefcountPtr<CSummaryTable> inserted;
    CSummaryTable::Insert(at, dialog.GetStructure(), source, inserted);
}

void CUserInterfaceProccessor::OnUpdateSummaryTable()
{
    RunOnReport(
        [this](Context& c)
        {
            // Refreshes with the structure the table already has and shows no dialog. Without a
            // summary table at the selection the command does nothing.
            CRefcountPtr<CSummaryTable> table;
            if (!c.selection->GetSummaryTable(false, table))
                return;
            CRefcountPtr<ISummaryTableDataSource> source;
            c.document->GetSummaryTableDataSource(source);
            SummaryTableWorkScope work(m_application, "**(QV000480_Updating summary table) ...", c.Window());
            table->Refresh(source);
        });
}

// ---------------------------------------------------------------------------------------------
// The element at the insertion point

void CUserInterfaceProccessor::OnEditElement()
{
    RunOnReport([this](Context& c) { EditElement(c); });
}

// Tests the kinds in a fixed order and edits the first that matches. Fields come before tables, so
// where the selection matches both, the field is edited and not the table around it. With no match
// nothing happens. The pointers are declared up front because each test fills its own.
void CUserInterfaceProccessor::EditElement(Context& c)
{
    CRefcountPtr<CReportField> field;
    CRefcountPtr<DocPropertyField> property;
    CRefcountPtr<CReportTable> reportTable;
    CRefcountPtr<CNotationsTable> notationsTable;
    CRefcountPtr<CSummaryTable> summaryTable;
    CRefcountPtr<CClipartShape> clipart;
    if (c.selection->GetReportField(field))
        EditReportField(c, field);
    else if (c.selection->GetDocPropertyField(property))
        EditDocPropertyField(c, property);
    else if (c.selection->GetReportTable(false, reportTable))
        EditReportTable(c, reportTable);
    else if (c.selection->GetNotationsTable(false, notationsTable))
        EditNotationsTable(c, notationsTable);
    else if (c.selection->GetSummaryTable(false, summaryTable))
        EditSummaryTable(c);
    else if (c.selection->GetClipart(clipart))
        EditClipartSettings(c, clipart);
}

void CUserInterfaceProccessor::OnDeleteElement()
{
    RunOnReport([this](Context& c) { DeleteElement(c); });
}

// Uses the same order of tests as EditElement, so Delete removes the element that Edit would open;
// a change to one order belongs in the other too. The user is not asked before the element goes.
void CUserInterfaceProccessor::DeleteElement(Context& c)
{
    CRefcountPtr<CReportField> field;
    CRefcountPtr<DocPropertyField> property;
    CRefcountPtr<CReportTable> reportTable;
    CRefcountPtr<CNotationsTable> notationsTable;
    CRefcountPtr<CSummaryTable> summaryTable;
    CRefcountPtr<CClipartShape> clipart;
    if (c.selection->GetReportField(field))
        field->Delete();
    else if (c.selection->GetDocPropertyField(property))
        property->Delete();
    else if (c.selection->GetReportTable(false, reportTable))
        reportTable->Delete();
    else if (c.selection->GetNotationsTable(false, notationsTable))
        notationsTable->Delete();
    else if (c.selection->GetSummaryTable(false, summaryTable))
        summaryTable->Delete();
    else if (c.selection->GetClipart(clipart))
        clipart->Delete();
}

// ---------------------------------------------------------------------------------------------
// Notations, formulas and the provider

void CUserInterfaceProccessor::OnSelectNotations()
{
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c) || !CheckLegacy(c) || !CheckDataProvider(c))
                return;
            CRefcountPtr<CReportFieldScheme> scheme;
            // A failed selection, or one without a scheme, returns before anything is stored, so
            // the document keeps the notations it had.
            if (!c.provider->SelectNotationFieldScheme(c.Window(), scheme) || !scheme)
                return;
            c.document->SetNotationFieldScheme(scheme);
            Inform("QV000482",
                   "Notations set is saved in the document. Notations became available in fields and summary tables.");
        });
}

void CUserInterfaceProccessor::OnEditFormulas()
{
    RunOnReport(
        [](Context& c)
        {
            CRefcountPtr<CReportFieldScheme> scheme;
            if (!c.document->GetFieldScheme(scheme, 3) || !scheme)
                return;
            CRefcountPtr<ReportFormulaCollection> formulas;
            // A document without formulas gets a new, empty collection, so the dialog has
            // something to work on. That collection is not attached to the document here; changes
            // arrive through SetFormulas after OK.
            if (!c.document->GetFormulas(formulas) || !formulas)
                formulas = new ReportFormulaCollection;
            FormulasDialog dialog(scheme, formulas, c.Window());
            if (dialog.DoModal() != IDOK || !dialog.GetResult())
                return;
            // Placed after the dialog, so the wait cursor covers the storing and the recalculation
            // but not the time the user spends editing.
            CWaitCursor wait;
            // Must come before the recalculation, which takes no formulas as an argument and so
            // depends on what the document holds.
            c.document->SetFormulas(dialog.GetResult());
            c.document->RecalculateFormulas();
        });
}

void CUserInterfaceProccessor::OnSettings()
{
    // Needs a provider but skips CheckLegacy, so an old document can reach the settings without
    // being converted. OnAbout and OnHomePage make the same two checks.
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c) || !CheckDataProvider(c))
                return;
            DialogReportSettings settings(c.document, c.Window());
            settings.DoModal();
        });
}

void CUserInterfaceProccessor::OnAbout()
{
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c) || !CheckDataProvider(c))
                return;
            c.provider->ShowAbout(c.Window());
        });
}

void CUserInterfaceProccessor::OnHomePage()
{
    RunCommand(
        [this]
        {
            Context c;
            if (!OpenDocument(c) || !CheckDataProvider(c))
                return;
            const CString address = c.provider->GetHomePage();
            // A provider without a home page gives an empty address, and the command then ends
            // without a message.
            if (address.IsEmpty())
                return;
            CRefcountPtr<CReportWindow> window;
            c.document->GetWindow(window);
            SHELLEXECUTEINFO info;
            info.fMask = SEE_MASK_NOASYNC;
            info.hwnd = window->GetHandle();
            info.lpVerb = "open";
            info.lpFile = address;
            info.nShow = SW_SHOWNORMAL;
            ShellExecuteEx(&info);
        });
}

// ---------------------------------------------------------------------------------------------
// The frame editor

void CUserInterfaceProccessor::StartFrameEditor(Context& c, int imageIndex, CClipartShape* shape)
{
    // Opens the frame editor on one image of the section. A double click passes the clipart's
    // shape, whose data and place on the screen then go into the startup information; the section
    // browse command passes null, and the editor gets the frame alone. In both cases c.provider
    // must already be set by CheckDataProvider.
    CReportFrameEditorStartupInfo startup(c.section->GetFrameId(imageIndex));
    IComNativeReportClipart* clipart = nullptr;
    if (shape)
    {
        // The traits are tested along with the control, because the id and the copy below are
        // taken from them.
        if (!shape->GetControl(clipart) || clipart == nullptr || clipart->GetTraits() == nullptr)
            _com_issue_error(E_FAIL);
        CReportFrameEditorStartupInfo::Clipart edited;
        edited.id = clipart->GetTraits()->GetId();
        edited.index = clipart->GetIndex();
        // The editor sees the clipart as the only image of its frame.
        edited.traits = new CReportClipartTraits(*clipart->GetTraits());
        // Changes just the copy. The clipart in the document keeps its index, and the feedback
        // object below still receives the real imageIndex.
        edited.traits->SetImageIndex(0);
        edited.editorData = clipart->GetEditorData();
        edited.isTemplate = false;
        CRefcountPtr<CReportWindow> window;
        c.document->GetWindow(window);
        long left = 0, top = 0, width = 0, height = 0;
        shape->GetScreenRect(window->GetWordWindow(), &left, &top, &width, &height);
        // The shape reports a corner and a size, while RECT takes two corners: left 100 with width
        // 300 gives right 400.
        edited.screenRect = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
                                 static_cast<LONG>(top + height)};
        startup.SetClipart(edited);
    }
    // When no shape was given, clipart is null here, and the feedback object has the document, the
    // section and the image index to go by.
    CRefcountPtr<IReportFrameEditorFeedback> feedback(
        new CWordReportFrameEditorFeedback(c.document, c.section, imageIndex, clipart));
    m_editors->StartEditor(c.provider, startup, feedback);
}

// ---------------------------------------------------------------------------------------------
// Double clicks

void CUserInterfaceProccessor::MoveToTableStart(IDispatch* table)
{
    // The range is collapsed before it is selected, so the cursor lands at the start of the table.
    // Without the collapse the whole table would be selected.
    CComPtr<IDispatch> range = wordcall::Object(table, TableRange);
    wordcall::Method(range, RangeCollapse, {Arg(kCollapseStart)});
    wordcall::Method(range, RangeSelect);
}

// Opens the editor that fits the double-clicked element. The event brings its own selection, so
// Open is called directly and OpenDocument is not needed. Cliparts are tested first, then report
// fields, then the three kinds of table. If none matches, cancel is left alone and Word carries
// out its usual double-click action.
void CUserInterfaceProccessor::OnWindowBeforeDoubleClick(IDispatch* selection, VARIANT_BOOL* cancel)
{
    RunCommand(
        [&]
        {
            Context c;
            c.Open(selection, m_documents);
            // Tells Word to drop its own action. The branches call it as soon as they recognise an
            // element, before the checks and dialogs, so a refused or cancelled edit does not fall
            // back to Word's behaviour. A null cancel is accepted.
            auto take = [cancel]
            {
                if (cancel)
                    *cancel = VARIANT_TRUE;
            };
            CRefcountPtr<CClipartShape> clipart;
            CRefcountPtr<CReportField> field;
            CRefcountPtr<CReportTable> reportTable;
            CRefcountPtr<CNotationsTable> notationsTable;
            CRefcountPtr<CSummaryTable> summaryTable;
            if (c.selection->GetClipart(clipart))
            {
                take();
                if (!CheckLegacy(c))
                    return;
                IComNativeReportClipart* control = nullptr;
                if (!clipart->GetControl(control) || control == nullptr)
                    return;
                // An infrared image in a finished report goes to the frame editor. Another
                // clipart, or a clipart of whatever kind in a template, gets the settings dialog.
                if (c.document->IsNotTemplate() && control->GetTraits()->GetId() == CReportSection::kInfraredClipartId)
                {
                    // The provider first: without one nothing happens.
                    if (!CheckDataProvider(c))
                        return;
                    StartFrameEditor(c, control->GetTraits()->GetImageIndex(), clipart);
                }
                else
                    EditClipartSettings(c, clipart);
            }
            else if (c.selection->GetReportField(field))
            {
                take();
                if (CheckLegacy(c))
                    EditReportField(c, field);
            }
            else if (c.selection->GetReportTable(true, reportTable))
            {
                take();
                // Moves the cursor before the legacy check, so it ends up at the table's start
                // even if the edit is then refused or cancelled.
                MoveToTableStart(reportTable->GetWordTable());
                if (CheckLegacy(c))
                    EditReportTable(c, reportTable);
            }
            else if (c.selection->GetNotationsTable(true, notationsTable))
            {
                take();
                MoveToTableStart(notationsTable->GetWordTable());
                if (CheckLegacy(c))
                    EditNotationsTable(c, notationsTable);
            }
            else if (c.selection->GetSummaryTable(true, summaryTable))
            {
                take();
                // Has to happen before the edit: EditSummaryTable is not handed this table but
                // finds it again through the selection.
                MoveToTableStart(summaryTable->GetWordTable());
                if (CheckLegacy(c))
                    EditSummaryTable(c);
            }
        });
}
} // namespace quarnet
