/*
 * Wraps one Word document, held as an IDispatch, for the report features: sections, flags,
 * formulas, field schemes, previews and events. Formulas and the notation scheme share one data
 * object that is read from the document, changed in one part and written back whole. Field schemes
 * are united from the data provider, the notation and the formulas; GetDataProvider finds the
 * provider through the linked client id and asks the user when that fails. Flags and provider are
 * cached here, while sections are read from Word again on each call and sorted into frames and
 * texts.
 */
#include "ReportDocument.h"

#include "DocumentProperties.h"
#include "ReportDocumentData.h"
#include "ReportFormula.h"
#include "ReportSection.h"
#include "ReportSummaryTableDataSource.h"
#include "ReportWindow.h"
#include "WordCalls.h"

#include "afx/Cursor.h"
#include "basalt/TranslatorCSV.h"
#include "com/Variant.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_addin/content/LegacyConverterManager.h"
#include "skandor_addin/content/SummaryTableFieldScheme.h"
#include "skandor_logic/DialogReportDataProviders.h"
#include "skandor_logic/ReportClient.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/WordInternalClientLinker.h"
#include "skandor_logic/WordPreviewWriter.h"
#include "word/Word.h"

#include <algorithm>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

constexpr long kTemplateType = 1;
// Word numbers its story types from 1, the main text, to 11, the first-page footer; the note
// separators that follow are left out.
constexpr int kLastStoryType = 11;

// The stored data, or a new empty one when the document has none.
CRefcountPtr<CReportDocumentData> ReadOrCreate(IDispatch* document)
{
    CRefcountPtr<CReportDocumentData> data;
    if (!ReadReportDocumentData(document, data))
        data = new CReportDocumentData;
    // A new object exists only in memory until the caller writes it to the document.
    return data;
}
} // namespace

CReportDocument::CReportDocument(IDispatch* document) : m_document(document) {}

CReportDocument::~CReportDocument() = default;

CComPtr<IDispatch> CReportDocument::GetApplication()
{
    return wordcall::Object(wordcall::Object(m_document, DocContent), RangeApplication);
}

long CReportDocument::GetSectionCount()
{
    return wordcall::Long(wordcall::Object(m_document, DocSections), SectionsCount);
}

// Section indexes count from 1, as in Word. Each call makes a new wrapper, so two calls with the
// same index give two separate objects.
CRefcountPtr<CReportSection> CReportDocument::GetSection(long index)
{
    CComPtr<IDispatch> sections = wordcall::Object(m_document, DocSections);
    return CRefcountPtr<CReportSection>(new CReportSection(wordcall::Object(sections, SectionsItem, {Arg(index)})));
}

// Sorts the sections into two lists and keeps document order within each: frame, text, frame gives
// frames 1 and 3 and text 2. Both lists are appended to, not cleared.
void CReportDocument::SplitSections(std::vector<CRefcountPtr<CReportSection>>& frames,
                                    std::vector<CRefcountPtr<CReportSection>>& texts)
{
    const long count = GetSectionCount();
    for (long i = 1; i <= count; ++i)
    {
        CRefcountPtr<CReportSection> section = GetSection(i);
        (section->IsFrameSection() ? frames : texts).push_back(section);
    }
}

void CReportDocument::GetFrameSections(std::vector<CRefcountPtr<CReportSection>>& sections)
{
    std::vector<CRefcountPtr<CReportSection>> frames, texts;
    SplitSections(frames, texts);
    sections.insert(sections.end(), frames.begin(), frames.end());
}

CRefcountPtr<CReportSection> CReportDocument::InsertEmptySection(long index, bool newPage)
{
    InsertEmptyWordDocumentSection(m_document, index, newPage);
    // The lookup follows the insertion, because index then names the new section and no longer the
    // one that stood there before.
    return GetSection(index);
}

CRefcountPtr<CReportSection> CReportDocument::InsertSectionCopy(long index, long sourceIndex, bool newPage)
{
    InsertWordDocumentSectionCopy(m_document, index, newPage, m_document, sourceIndex);
    return GetSection(index);
}

void CReportDocument::DeleteSection(long index)
{
    DeleteWordDocumentSection(m_document, index);
}

int CReportDocument::ReadReportFlags()
{
    // -1 marks flags that have not been read yet. Any other value is answered from the cache,
    // including the 0 stored for a document without the property.
    if (m_flags != -1)
        return m_flags;
    VARIANT value;
    VariantInit(&value);
    int flags = 0;
    if (Office::GetDocumentProperty(m_document, kReportFlagsProperty, &value))
    {
        if (value.vt == VT_INT)
            flags = value.intVal;
        else
        {
            // A property held in another type is converted in place; the text "5", for instance,
            // becomes 5.
            const HRESULT hr = VariantChangeType(&value, &value, 0, VT_I4);
            if (FAILED(hr))
            {
                // _com_issue_error throws and would skip the VariantClear below, so the value is
                // released first. m_flags stays -1, and the next call tries again.
                VariantClear(&value);
                _com_issue_error(hr);
            }
            flags = value.lVal;
        }
    }
    VariantClear(&value);
    m_flags = flags;
    return m_flags;
}

bool CReportDocument::HasReportFlags(int mask)
{
    // Every bit of the mask must be set: flags 5 satisfy mask 4 but not mask 6, because 5 & 6 is
    // 4. A mask of 0 is satisfied by any flags.
    return (ReadReportFlags() & mask) == mask;
}

void CReportDocument::SetReportFlag(int mask, bool on)
{
    // Reading first keeps the other bits and fills the cache that WriteReportFlags compares with.
    // From flags 5, turning mask 2 on gives 7 and turning mask 4 off gives 1.
    const int flags = ReadReportFlags();
    WriteReportFlags(on ? (flags | mask) : (flags & ~mask));
}

void CReportDocument::WriteReportFlags(int value)
{
    // An unchanged value returns early, so the document is not marked as modified for nothing.
    if (value == m_flags)
        return;
    m_flags = value;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = value;
    Office::SetDocumentProperty(m_document, kReportFlagsProperty, number);
    // Clearing Saved makes Word treat the document as changed, so that the new property value is
    // not lost on closing.
    wordcall::Put(m_document, DocSaved, Arg(false));
}

// True means that the document has stored data; the collection may still be null, so callers test
// both.
bool CReportDocument::GetFormulas(CRefcountPtr<ReportFormulaCollection>& formulas)
{
    CRefcountPtr<CReportDocumentData> data;
    if (!ReadReportDocumentData(m_document, data))
        return false;
    formulas = data->GetFormulas();
    return true;
}

void CReportDocument::SetFormulas(ReportFormulaCollection* formulas)
{
    // The existing data is read first so that the field scheme stored beside the formulas survives
    // the write.
    CRefcountPtr<CReportDocumentData> data = ReadOrCreate(m_document);
    data->SetFormulas(formulas);
    WriteReportDocumentData(m_document, *data);
}

void CReportDocument::SetNotationFieldScheme(CReportFieldScheme* scheme)
{
    CRefcountPtr<CReportDocumentData> data = ReadOrCreate(m_document);
    data->SetFieldScheme(scheme);
    WriteReportDocumentData(m_document, *data);
}

// Stored data wins over the provider, even when it holds no scheme, so a true result can come with
// a null scheme. Without stored data the provider is asked by the document's full name, and its
// scheme is written to the document so that the next call finds it there.
bool CReportDocument::GetNotationFieldScheme(CRefcountPtr<CReportFieldScheme>& scheme)
{
    CRefcountPtr<CReportDocumentData> data;
    if (ReadReportDocumentData(m_document, data))
    {
        scheme = data->GetFieldScheme();
        return true;
    }
    CRefcountPtr<IReportDataProvider> provider;
    if (!GetDataProvider(provider))
        return false;
    CRefcountPtr<CReportFieldScheme> provided;
    if (!provider->GetNotationFieldScheme(wordcall::Text(m_document, DocFullName), provided) || !provided)
        return false;
    CRefcountPtr<CReportDocumentData> created(new CReportDocumentData);
    created->SetFieldScheme(provided);
    WriteReportDocumentData(m_document, *created);
    scheme = provided;
    return true;
}

// Unites the parts chosen by bits: 1 the provider's global scheme, 2 the notation scheme, 4 the
// formulas. A part that cannot be had is passed over, and the result is false when none is left.
// Bits 1 and 2 may open the provider dialog through GetDataProvider.
bool CReportDocument::GetFieldScheme(CRefcountPtr<CReportFieldScheme>& scheme, int parts)
{
    std::vector<CRefcountPtr<CReportFieldScheme>> schemes;
    if (parts & 1)
    {
        CRefcountPtr<IReportDataProvider> provider;
        if (GetDataProvider(provider))
        {
            CRefcountPtr<CReportFieldScheme> global;
            provider->GetGlobalFieldScheme(global);
            if (global)
                schemes.push_back(global);
        }
    }
    if (parts & 2)
    {
        CRefcountPtr<CReportFieldScheme> notation;
        if (GetNotationFieldScheme(notation) && notation)
            schemes.push_back(notation);
    }
    if (parts & 4)
    {
        CRefcountPtr<CReportFieldScheme> formulas;
        if (GetFormulaFieldScheme(formulas))
            schemes.push_back(formulas);
    }
    if (schemes.empty())
        return false;
    // The order is fixed: global, notation, formulas. A single scheme is handed on as the same
    // object, without a union.
    CRefcountPtr<CReportFieldScheme> united = schemes.front();
    for (size_t i = 1; i < schemes.size(); ++i)
        united = UnionSchemes(united, schemes[i]);
    scheme = united;
    return true;
}

// Presents the formulas as one field group, with the script shown in each field's description. A
// missing or empty collection gives false, so no empty group appears.
bool CReportDocument::GetFormulaFieldScheme(CRefcountPtr<CReportFieldScheme>& scheme)
{
    CRefcountPtr<ReportFormulaCollection> formulas;
    if (!GetFormulas(formulas) || !formulas || formulas->m_formulas.empty())
        return false;
    CRefcountPtr<CReportFieldScheme> result(new CReportFieldScheme);
    CRefcountPtr<CReportFieldGroup> group(new CReportFieldGroup(TranslateText("QV001749", "Formulas"), CString()));
    const CString prefix = TranslateText("**(QV001750_Formula): ");
    for (const ReportFormula& formula : formulas->m_formulas)
    {
        CRefcountPtr<CReportFieldTraits> field(new CReportFieldTraits(formula.m_name, e_ReportFieldIndexImage,
                                                                      CString(), CString(), CString(), formula.m_name,
                                                                      prefix + formula.m_script, "Sample", 10.0));
        // Formula results belong to the whole frame (image -1), never to one image.
        field->SetNeedsIrIndex(false);
        group->AppendField(field);
    }
    result->AppendGroup(group);
    scheme = result;
    return true;
}

bool CReportDocument::GetSummaryTableFieldScheme(CRefcountPtr<CSummaryTableFieldScheme>& scheme)
{
    CRefcountPtr<CReportFieldScheme> fields;
    // 7 is 1 + 2 + 4, so summary tables can use global, notation and formula fields.
    if (!GetFieldScheme(fields, 7))
        return false;
    scheme = CSummaryTableFieldScheme::Create(fields);
    return true;
}

// Looks for a provider in four steps: the cached one, the client linked to the document, the sole
// registered client, and finally the user's choice in a dialog. False means that the user
// cancelled or that the chosen client gave no provider.
bool CReportDocument::GetDataProvider(CRefcountPtr<IReportDataProvider>& provider)
{
    if (m_provider)
    {
        try
        {
            // The id is not used. The call tests whether the cached provider still answers, since
            // a COM error here shows that it has gone.
            m_provider->GetId();
            provider = m_provider;
            return true;
        }
        catch (const _com_error&)
        {
            // its program has gone: looked up again below
            m_provider = nullptr;
        }
    }

    CWaitCursor wait;
    const CString linkedId = CWordInternalClientLinker::GetLinkedClientId(m_document);
    CReportClientRegistry registry;
    registry.Load();
    CReportClient* client = linkedId.IsEmpty() ? nullptr : registry.FindClient(linkedId);
    // With one registered client there is nothing to choose, so it is linked to the document
    // without asking. This also replaces a link to a client that is not registered.
    if (!client && registry.GetCount() == 1)
    {
        client = registry.GetClient(0);
        CWordInternalClientLinker::SetLinkedClientId(m_document, client->GetId());
    }
    CRefcountPtr<IReportDataProvider> found;
    if (client)
    {
        try
        {
            client->StartApplication(found, 1);
        }
        catch (const _com_error&)
        {
            // A client that fails to start is treated like a missing one, which leads to the
            // dialog below.
            found = nullptr;
        }
    }
    if (!found)
    {
        CDialogReportDataProviders dialog(registry, nullptr);
        if (dialog.DoModal() != IDOK)
            return false;
        CWordInternalClientLinker::SetLinkedClientId(m_document, dialog.GetClientId());
        dialog.GetProvider(found);
        if (!found)
            return false;
    }
    m_provider = found;
    provider = found;
    return true;
}

void CReportDocument::SetDataProvider(IReportDataProvider* provider)
{
    // Null is ignored, so this call cannot clear the cached provider or the document's link.
    if (!provider)
        return;
    CWordInternalClientLinker::SetLinkedClientId(m_document, provider->GetId());
    m_provider = provider;
}

void CReportDocument::GetSummaryTableDataSource(CRefcountPtr<ISummaryTableDataSource>& source)
{
    std::vector<CRefcountPtr<CReportSection>> frames;
    // In a template the source gets an empty frame list, so it has no rows from real frames to
    // offer.
    if (IsNotTemplate())
        GetFrameSections(frames);
    source = new CReportSummaryTableDataSource(std::move(frames));
}

void CReportDocument::UpdateSummaryTables()
{
    std::vector<CRefcountPtr<CReportSection>> frames, texts;
    SplitSections(frames, texts);
    // Tables are updated in text sections only, so without any there is no need to build a source.
    if (texts.empty())
        return;
    CRefcountPtr<ISummaryTableDataSource> source(new CReportSummaryTableDataSource(std::move(frames)));
    for (const auto& text : texts)
        text->UpdateSummaryTables(source);
}

// Recalculates the formulas of every frame section in an ordinary document; templates are left
// alone. Screen updating is switched off for the duration and must be switched on again both after
// normal completion and before a COM error is passed on, or Word's window would stay frozen.
void CReportDocument::RecalculateFormulas()
{
    if (!IsNotTemplate())
        return;
    CComPtr<IDispatch> application = GetApplication();
    wordcall::Put(application, AppScreenUpdating, Arg(false));
    try
    {
        std::vector<CRefcountPtr<CReportSection>> frames, texts;
        SplitSections(frames, texts);
        if (!frames.empty())
        {
            CRefcountPtr<ReportFormulaCollection> formulas;
            CRefcountPtr<CReportFieldScheme> scheme;
            // 3 asks for the global and notation schemes without the formulas' own. With no
            // formulas the scheme stays null, yet the frames are still called, so the section's
            // method has to accept that.
            if (GetFormulas(formulas) && formulas && !formulas->m_formulas.empty())
                GetFieldScheme(scheme, 3);
            for (const auto& frame : frames)
                frame->RecalculateFormulas(scheme, formulas);
        }
    }
    catch (const _com_error&)
    {
        wordcall::Put(application, AppScreenUpdating, Arg(true));
        throw;
    }
    wordcall::Put(application, AppScreenUpdating, Arg(true));
}

void CReportDocument::UpdateAllFields()
{
    CComPtr<IDispatch> stories = wordcall::Object(m_document, DocStoryRanges);
    for (long type = 1; type <= kLastStoryType; ++type)
    {
        // Each story type has its own try block, so a type that the document lacks does not stop
        // the ones after it.
        try
        {
            CComPtr<IDispatch> range = wordcall::Object(stories, StoryRangesItem, {Arg(type)});
            while (range)
            {
                wordcall::Method(wordcall::Object(range, RangeFields), FieldsUpdate);
                // The main text is a single range. Other types can have several, such as one
                // header per section, and are followed through NextStoryRange.
                if (type == 1)
                    break;
                VARIANT next;
                VariantInit(&next);
                wordcall::Invoke(range, RangeNextStoryRange, DISPATCH_PROPERTYGET, {}, &next);
                // The smart pointer takes its own reference before VariantClear releases the
                // variant's. At the end of the chain there is no object, so following is null and
                // the loop ends.
                CComPtr<IDispatch> following(next.vt == VT_DISPATCH ? next.pdispVal : nullptr);
                VariantClear(&next);
                range = following;
            }
        }
        catch (const _com_error&)
        {
            // the document has no story of this type
        }
    }
}

void CReportDocument::GetTemplateInfo(ReportTemplateInfo& info)
{
    info.m_sections.clear();
    // An ordinary document leaves the list empty; a template gets one entry per frame section, in
    // document order, with its infrared image count.
    if (IsNotTemplate())
        return;
    std::vector<CRefcountPtr<CReportSection>> frames;
    GetFrameSections(frames);
    for (const auto& frame : frames)
        info.m_sections.push_back({frame->GetInfraredCount()});
}

void CReportDocument::UpdatePreview()
{
    std::vector<uint8_t> picture;
    bool hasPicture = false;
    if (!IsNotTemplate())
    {
        std::vector<CRefcountPtr<CReportSection>> frames;
        GetFrameSections(frames);
        // The first frame section alone supplies the picture. Ordinary documents and templates
        // without frames pass null to the writer.
        if (!frames.empty())
            hasPicture = frames.front()->GetPreview(picture);
    }
    WordPreviewWriter::SetPreview(m_document, hasPicture ? &picture : nullptr);
    ReportTemplateInfo info;
    GetTemplateInfo(info);
    WordPreviewWriter::SetTemplateInfo(m_document, info);
}

// Returns 0 when nothing needs converting and remembers that answer, so the content is not
// searched again. A non-zero answer is not kept, and the next call checks afresh.
int CReportDocument::NeedsLegacyConversion()
{
    if (m_legacyConverted)
        return 0;
    const int needs = CLegacyConverterManager::Instance().NeedsConversion(wordcall::Object(m_document, DocContent));
    if (needs == 0)
        m_legacyConverted = true;
    return needs;
}

int CReportDocument::ConvertLegacy()
{
    if (m_legacyConverted)
        return 0;
    // The flag is set before the work starts, so a call arriving during the conversion returns 0
    // instead of starting a second one.
    m_legacyConverted = true;
    return CLegacyConverterManager::Instance().Convert(wordcall::Object(m_document, DocContent));
}

HRESULT CReportDocument::RunDocumentMacro(const CString& name)
{
    return RunWordMacro(GetApplication(), name, m_document);
}

long CReportDocument::GetSaveFormat()
{
    // From Word version 12 on the XML formats are used, before that the binary ones; each pair has
    // separate formats for documents and templates.
    const bool newer = Word::GetWordVersion(GetApplication()) >= 12;
    if (IsNotTemplate())
        return newer ? word::kFormatXmlDocument : word::kFormatDocument97;
    return newer ? word::kFormatXmlTemplate : word::kFormatTemplate97;
}

bool CReportDocument::IsNotTemplate()
{
    return wordcall::Long(m_document, DocType) != kTemplateType;
}

void CReportDocument::GetWindow(CRefcountPtr<CReportWindow>& window)
{
    window = new CReportWindow(wordcall::Object(m_document, DocActiveWindow));
}

// Sinks are held as plain pointers and not owned, so a sink has to be removed before it is
// destroyed. Emptied places are filled first, which keeps the list from growing. A sink added
// twice hears each event twice.
void CReportDocument::AddEventSink(IReportDocumentEventSink* sink)
{
    if (!sink)
        return;
    const auto empty = std::find(m_sinks.begin(), m_sinks.end(), nullptr);
    if (empty != m_sinks.end())
        *empty = sink;
    else
        m_sinks.push_back(sink);
}

// Places are set to null, not erased, because an event may be going round. If A in A, B, C removed
// itself and were erased, B would move to index 0 and the loop would go on with C. Every place
// holding the sink is emptied.
void CReportDocument::RemoveEventSink(IReportDocumentEventSink* sink)
{
    for (IReportDocumentEventSink*& place : m_sinks)
        if (place == sink)
            place = nullptr;
}

void CReportDocument::FireBeforeSave()
{
    // The preview is rebuilt only when there are unsaved changes, and before the sinks run.
    if (wordcall::Long(m_document, DocSaved) == 0)
        UpdatePreview();
    // By position: a sink removed while the event goes round leaves its place empty.
    for (size_t i = 0; i < m_sinks.size(); ++i)
        if (m_sinks[i])
            m_sinks[i]->OnBeforeSave(this);
}

void CReportDocument::FireBeforeClose()
{
    // The size is read again on each pass, so a sink added at the end during the event is called
    // as well.
    for (size_t i = 0; i < m_sinks.size(); ++i)
        if (m_sinks[i])
            m_sinks[i]->OnBeforeClose(this);
}

// Makes no call to Word itself, unlike FireBeforeSave, as the document is already closed.
void CReportDocument::FireClosed()
{
    for (size_t i = 0; i < m_sinks.size(); ++i)
        if (m_sinks[i])
            m_sinks[i]->OnClosed(this);
}
bool CReportDocument::HasReportDocumentProperties()
{
    // A COM error while reading the properties counts as having none, so callers get a plain
    // answer and no exception of that type.
    try
    {
        return DocumentProperties::HasReportProperties(
            wordcall::Object(m_document, word::dispid::DocCustomProperties));
    }
    catch (const _com_error&)
    {
        return false;
    }
}
} // namespace quarnet
