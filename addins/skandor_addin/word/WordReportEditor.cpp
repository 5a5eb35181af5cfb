#include "WordReportEditor.h"

#include "ReportWindow.h"
#include "WordCalls.h"

#include "basalt/RunLaterQueue.h"
#include "basalt/Utils.h"
#include "officebridge/OfficeBridge.h"
#include "word/Word.h"

#include <mutex>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

std::mutex& DialogLock()
{
    static std::mutex lock;
    return lock;
}

CWordReportEditor::DocumentPropertiesDialog& TheDialog()
{
    static CWordReportEditor::DocumentPropertiesDialog dialog;
    return dialog;
}

CComPtr<IDispatch> WindowOf(CReportDocument* document)
{
    CRefcountPtr<CReportWindow> window;
    document->GetWindow(window);
    return CComPtr<IDispatch>(window->GetWordWindow());
}
} // namespace

CWordReportEditor::CWordReportEditor(CReportDocument* document)
    : m_document(document), m_sinks(new CReportEditorEventSinkManager)
{
    m_document->AddEventSink(this);
}

CWordReportEditor::~CWordReportEditor()
{
    m_document->RemoveEventSink(this);
}

bool CWordReportEditor::IsVisible()
{
    return wordcall::Long(WindowOf(m_document), WindowVisible) != 0;
}

void CWordReportEditor::SetVisible(bool visible)
{
    wordcall::Put(WindowOf(m_document), WindowVisible, Arg(visible));
    // A hidden word processor keeps its windows hidden: the dialog waits for a window that is
    // really visible.
    if (visible && m_propertiesPending && IsVisible())
        PostDocumentProperties();
}

HWND CWordReportEditor::GetWindowHandle()
{
    return Word::FindWordWindowHandle(WindowOf(m_document));
}

void CWordReportEditor::Save(const CString& path)
{
    CString extension;
    SplitName2(path, nullptr, &extension);
    IDispatch* const document = m_document->GetWordDocument();
    if (!extension.IsEmpty())
    {
        // The word processor chooses the format from the extension.
        wordcall::Method(document, DocSaveAs,
                         {Arg(path), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(),
                          Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing()});
        return;
    }
    wordcall::Method(document, DocSaveAs,
                     {Arg(path), Arg(m_document->GetSaveFormat()), Arg::Missing(), Arg::Missing(), Arg::Missing(),
                      Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing()});
}

void CWordReportEditor::Close(bool noPrompt)
{
    // SaveChanges: 0 discards, -2 lets the word processor ask about unsaved changes.
    wordcall::Method(m_document->GetWordDocument(), DocClose,
                     {Arg(noPrompt ? 0L : -2L), Arg::Missing(), Arg::Missing()});
}

void CWordReportEditor::AddEventSink(IReportEditorEventSink* sink, DWORD& cookie)
{
    m_sinks->AddEventSink(sink, cookie);
}

void CWordReportEditor::RemoveEventSink(DWORD cookie)
{
    m_sinks->RemoveEventSink(cookie);
}

void CWordReportEditor::OnBeforeClose(CReportDocument*)
{
    // The sinks may release the host's last reference on the editor while they hear of it.
    CRefcountPtr<CWordReportEditor> keep(this);
    m_sinks->FireBeforeEditorClose(this);
}

void CWordReportEditor::OnClosed(CReportDocument*)
{
    CRefcountPtr<CWordReportEditor> keep(this);
    m_sinks->FireAfterEditorClose(this);
}

void CWordReportEditor::ShowDocumentPropertiesWhenVisible()
{
    m_propertiesPending = true;
    if (IsVisible())
        PostDocumentProperties();
}

void CWordReportEditor::PostDocumentProperties()
{
    CRefcountPtr<CReportDocument> document = m_document;
    const bool posted = CRunLaterQueue::Post(
        [document]
        {
            DocumentPropertiesDialog dialog;
            {
                std::lock_guard<std::mutex> guard(DialogLock());
                dialog = TheDialog();
            }
            if (!dialog)
                return;
            try
            {
                dialog(document);
            }
            catch (const _com_error&)
            {
                // the message loop never sees the word processor's failures
            }
        });
    // Without a queue to run it the dialog stays pending for the next showing.
    if (posted)
        m_propertiesPending = false;
}

void CWordReportEditor::SetDocumentPropertiesDialog(DocumentPropertiesDialog dialog)
{
    std::lock_guard<std::mutex> guard(DialogLock());
    TheDialog() = std::move(dialog);
}
} // namespace quarnet
