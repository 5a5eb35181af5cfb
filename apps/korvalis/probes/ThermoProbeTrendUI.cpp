/*
 * Hosts trend windows in a fixed range of docking panes of the main frame and carries them through
 * saving and loading of the analysis collection. The panes themselves are the only record of which
 * windows exist, so lookups walk the pane ids. New, opened and restored windows all pass through
 * AttachWindowToPane, and closing ends in CloseTrendPane, which deletes the window. m_ask
 * separates closing by the user, with a question and a modified document, from closing by the
 * program. Collection messages trigger both the saving and the clearing of the panes.
 */
#include "korvalis/probes/ThermoProbeTrendUI.h"

#include "afx/MessageBox.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoProbeFileTrendWindow.h"
#include "korvalis/probes/ThermoProbeTrendCollectorWindow.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "xtp/DockingPane.h"

#include <map>

namespace quarnet
{
namespace
{
// The host of each main frame.
std::map<CWnd*, ThermoProbeTrendUI*>& Hosts()
{
    static std::map<CWnd*, ThermoProbeTrendUI*> hosts;
    return hosts;
}

// False as well when the application object is of another class, in which case loading accepts
// file trends.
bool RealtimeMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app && app->GetApplicationMode().GetMode() == CApplicationMode::Realtime;
}

// Keeps the host's ask flag at 0 for a scope.
class NoQuestions
{
public:
    explicit NoQuestions(int& ask) : m_ask(ask), m_previous(ask) { m_ask = 0; }
    // Puts back the earlier value instead of 1, so an inner scope does not switch the questions on
    // again for an outer one.
    ~NoQuestions() { m_ask = m_previous; }
    NoQuestions(const NoQuestions&) = delete;
    NoQuestions& operator=(const NoQuestions&) = delete;

private:
    int& m_ask;
    int m_previous;
};
} // namespace

ThermoProbeTrendUI::ThermoProbeTrendUI(CMainFrame* frame) : AppMessageSubscriber(1), m_frame(frame)
{
    if (m_frame)
    {
        m_frame->AddSink(*this);
        Hosts()[m_frame] = this;
    }
}

ThermoProbeTrendUI::~ThermoProbeTrendUI()
{
    // Unregisters from both sides, so that neither the frame nor Of() can reach a host that is
    // gone.
    if (m_frame)
    {
        m_frame->RemoveSink(*this);
        Hosts().erase(m_frame);
    }
}

// Null for a window without a host, a null window included; callers have to check.
ThermoProbeTrendUI* ThermoProbeTrendUI::Of(CWnd* mainWindow)
{
    const auto found = Hosts().find(mainWindow);
    return found == Hosts().end() ? nullptr : found->second;
}

// Null for an id outside the range, an empty pane or a pane that holds another kind of window.
ThermoProbeTrendMeWindow* ThermoProbeTrendUI::GetTrendWindow(int id) const
{
    if (!m_frame || id < kFirstPane || id > kLastPane)
        return nullptr;
    return dynamic_cast<ThermoProbeTrendMeWindow*>(m_frame->GetPanes().GetAttachedWindow(id));
}

// The lowest free id, or 0 when there is none.
int ThermoProbeTrendUI::FindFreePaneId() const
{
    if (!m_frame)
        return 0;
    for (int id = kFirstPane; id <= kLastPane; ++id)
    {
        CXTPDockingPane* pane = m_frame->GetPanes().GetManager().FindPane(id);
        // A pane counts as free only if the docking manager knows it and neither the frame nor the
        // toolkit has a window in it.
        if (pane && !m_frame->GetPanes().GetAttachedWindow(id) && !pane->GetChild())
            return id;
    }
    return 0;
}

// Compares addresses only and never looks into the window. A null window ends the loop at once,
// which matters because an empty pane also yields null and would match.
CXTPDockingPane* ThermoProbeTrendUI::FindPaneOfWindow(ThermoProbeTrendMeWindow* window) const
{
    for (int id = kFirstPane; window && id <= kLastPane; ++id)
        if (GetTrendWindow(id) == window)
            return m_frame->GetPanes().GetManager().FindPane(id);
    return nullptr;
}

bool ThermoProbeTrendUI::IsTrendPane(CXTPDockingPane* pane) const
{
    return pane && GetTrendWindow(pane->GetID()) != nullptr;
}

bool ThermoProbeTrendUI::CanNewLiveTrend() const
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    return document && document->GetRealtimeSupply() && FindFreePaneId() != 0;
}

bool ThermoProbeTrendUI::NewLiveTrend()
{
    if (!CanNewLiveTrend())
        return false;
    const int id = FindFreePaneId();
    // The same id serves the window and its pane. A window that could not be made comes as null
    // and is turned away by AttachWindowToPane.
    if (!AttachWindowToPane(CreateLiveTrendWindow(CRect(), m_frame, id), id))
        return false;
    // Trends are stored with the collection, so a new one is a change to save; a failed attempt
    // leaves the document as it was.
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        document->SetModifiedFlag(TRUE);
    return true;
}

bool ThermoProbeTrendUI::OpenTrendFile(const CString& path)
{
    const int id = FindFreePaneId();
    if (!id)
        return false;
    if (!AttachWindowToPane(OpenTrendFileWindow(path, CRect(), m_frame, id), id))
        return false;
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        document->SetModifiedFlag(TRUE);
    return true;
}

// Takes over the window: if no pane accepts it, it is destroyed and deleted here, and the caller
// must not use its pointer after a false result.
bool ThermoProbeTrendUI::AttachWindowToPane(ThermoProbeTrendMeWindow* window, int id)
{
    if (!window)
        return false;
    CXTPDockingPane* pane = m_frame ? m_frame->AttachTrendPane(id, window) : nullptr;
    if (!pane)
    {
        window->DestroyWindow();
        delete window;
        return false;
    }
    // The window may have fired title changes before this host listened, so the title is fetched
    // once; later changes arrive through OnTitleChanged.
    pane->SetTitle(window->GetTitle());
    window->AddEventSink(*this);
    return true;
}

// The pane and the tag are checked before anything is read. A null result can therefore mean an
// untouched stream or a value that was read but gave no window.
ThermoProbeTrendMeWindow* ThermoProbeTrendUI::RestoreTrendWindow(const CString& tag, IIStream* stream)
{
    CRefcountPtr<ThermoProbeTrendMeWindowPersist> persist;
    const int id = FindFreePaneId();
    if (!CreateTrendWindowPersist(tag, persist) || !id)
        return nullptr;
    // Has to precede the creation, because the window is built from the loaded records.
    persist->Load(stream);
    ThermoProbeTrendMeWindow* window =
        persist->CreateTrendWindow(ThermoDoc::GetLastCreated(), WS_EX_STATICEDGE, WS_CHILD, CRect(), m_frame, id);
    return AttachWindowToPane(window, id) ? window : nullptr;
}

// Deletes the window, so pointers to it are dead after a true result. False means that the pane is
// null or holds no trend, and nothing was done.
bool ThermoProbeTrendUI::CloseTrendPane(CXTPDockingPane* pane)
{
    if (!IsTrendPane(pane))
        return false;
    ThermoProbeTrendMeWindow* window = GetTrendWindow(pane->GetID());
    // The live trends belong to the document's analysis collection: closing one changes it.
    if (m_ask == 1)
        if (auto* live = dynamic_cast<ThermoProbeTrendCollectorWindow*>(window))
            if (ThermoDoc* document = live->GetDocument())
                document->SetModifiedFlag(TRUE);
    // The pane lets go of the window and this host stops listening before the window is destroyed,
    // so neither is left with a pointer to it. Destroying the Windows window does not free the
    // object, hence the delete.
    m_frame->DetachTrendPane(pane->GetID(), window);
    window->RemoveEventSink(*this);
    window->DestroyWindow();
    delete window;
    return true;
}

void ThermoProbeTrendUI::OnPaneClosing(CMainFrame*, PaneCloseQuery* query)
{
    if (!query || !IsTrendPane(query->pane))
        return;
    // If the query already forbids closing, the user is not asked. With m_ask at 0 the answer in
    // the query stands as it came.
    if (m_ask == 1 && query->allow)
        query->allow =
            AfxMessageBox(CTranslatorCSV::Instance().Translate("QV002262", "Do you want to close the trend?"),
                          MB_ICONQUESTION | MB_YESNO) == IDYES;
    if (query->allow)
        CloseTrendPane(query->pane);
}

void ThermoProbeTrendUI::CloseAllTrends()
{
    // Besides the question this also suppresses the modified mark in CloseTrendPane, so clearing
    // the panes for a collection being read does not count as an edit.
    NoQuestions quiet(m_ask);
    for (int id = kFirstPane; id <= kLastPane; ++id)
        if (GetTrendWindow(id))
            if (CXTPDockingPane* pane = m_frame->GetPanes().GetManager().FindPane(id))
            {
                pane->Close();
                // A toolkit that does not report the close to the frame still loses the trend.
                if (GetTrendWindow(id))
                    CloseTrendPane(pane);
            }
}

void ThermoProbeTrendUI::OnMainFrameDestroy(CMainFrame*)
{
    // Unlike CloseAllTrends this does not go through the toolkit's close but removes the windows
    // directly while the frame still exists. A pane that is not found is harmless, since
    // CloseTrendPane accepts null.
    NoQuestions quiet(m_ask);
    for (int id = kFirstPane; id <= kLastPane; ++id)
        if (GetTrendWindow(id))
            CloseTrendPane(m_frame->GetPanes().GetManager().FindPane(id));
}

void ThermoProbeTrendUI::OnPaneAction(CMainFrame*, CWnd* window)
{
    for (int id = kFirstPane; window && id <= kLastPane; ++id)
        if (GetTrendWindow(id) == window)
            GetTrendWindow(id)->ShowContextMenu();
}

void ThermoProbeTrendUI::OnTitleChanged(ThermoProbeTrendMeWindow* window)
{
    if (CXTPDockingPane* pane = FindPaneOfWindow(window))
        pane->SetTitle(window->GetTitle());
}

void ThermoProbeTrendUI::OnClosableChanged(ThermoProbeTrendMeWindow* window)
{
    if (CXTPDockingPane* pane = FindPaneOfWindow(window))
    {
        const DWORD options = pane->GetOptions();
        // Bit 1 is set while the window may not be closed, and the other bits are kept: options 6
        // become 7 when closing is barred and 6 again when it is allowed.
        pane->SetOptions(window->IsClosable() ? (options & ~DWORD{1}) : (options | 1));
        pane->RedrawPane();
    }
}

void ThermoProbeTrendUI::OnCloseRequested(ThermoProbeTrendMeWindow* window)
{
    // Closed through the toolkit, which asks as for the pane's close button.
    if (CXTPDockingPane* pane = FindPaneOfWindow(window))
        pane->Close();
}

void ThermoProbeTrendUI::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::CollectionWriting:
        // Only a collection that has a save stream at this moment gets the trends written into it.
        if (auto* collection = dynamic_cast<CCollection*>(message.source))
            if (IOStream* stream = collection->GetSaveStream())
                ThermoProbeTrendPersistent().Save(stream);
        break;
    // The old trends go before the records of a new collection are read, which also frees their
    // panes for the restored ones.
    case AppMsg::CollectionReadBegin:
    case AppMsg::CollectionReset:
    case AppMsg::ImageSetRestarted:
        CloseAllTrends();
        break;
    default:
        break;
    }
}

// For an unknown tag out is left as it was.
bool CreateTrendWindowPersist(const CString& tag, CRefcountPtr<ThermoProbeTrendMeWindowPersist>& out)
{
    if (tag == ThermoProbeTrendCollectorWindow::Persist::kTag)
    {
        out = new ThermoProbeTrendCollectorWindow::Persist();
        return true;
    }
    if (tag == ThermoProbeFileTrendWindow::Persist::kTag)
    {
        out = new ThermoProbeFileTrendWindow::Persist();
        return true;
    }
    return false;
}

// Each mode accepts one kind only: collector trends when live is true, file trends otherwise.
bool IsTrendWindowTag(const CString& tag, bool live)
{
    return tag == (live ? ThermoProbeTrendCollectorWindow::Persist::kTag : ThermoProbeFileTrendWindow::Persist::kTag);
}

IPersistentFactory& ThermoProbeTrendPersistent::Factory()
{
    static CPersistentFactoryT<ThermoProbeTrendPersistent> factory(kTag);
    return factory;
}

// The host is looked up once, here. If the main window has none, saving writes nothing and loading
// declines every record.
ThermoProbeTrendPersistent::ThermoProbeTrendPersistent() : m_ui(ThermoProbeTrendUI::Of(AfxGetMainWnd()))
{
    m_factory = &Factory();
}

// Looks for a first window that can be stored and writes only if there is one, so a collection
// without such trends gets no empty entry. One hit is enough, as SaveImpl walks all panes itself.
void ThermoProbeTrendPersistent::Save(IOStream* stream) const
{
    if (!m_ui)
        return;
    for (int id = ThermoProbeTrendUI::kFirstPane; id <= ThermoProbeTrendUI::kLastPane; ++id)
        if (ThermoProbeTrendMeWindow* window = m_ui->GetTrendWindow(id))
        {
            CRefcountPtr<ThermoProbeTrendMeWindowPersist> persist;
            if (window->CreatePersist(persist) && persist)
            {
                IPersistent::Save(stream);
                return;
            }
        }
}

// One record for each window in the order of the pane ids, so a tag may occur repeatedly. The pane
// id is not stored: trends from the first and third pane return to the first and second if those
// are free.
void ThermoProbeTrendPersistent::SaveImpl(IOStream* stream) const
{
    for (int id = ThermoProbeTrendUI::kFirstPane; m_ui && id <= ThermoProbeTrendUI::kLastPane; ++id)
        if (ThermoProbeTrendMeWindow* window = m_ui->GetTrendWindow(id))
        {
            CRefcountPtr<ThermoProbeTrendMeWindowPersist> persist;
            if (window->CreatePersist(persist) && persist)
            {
                stream->BeginRecordOut(persist->GetTag());
                persist->Save(stream);
            }
        }
}

int ThermoProbeTrendPersistent::LoadImpl(IIStream* stream, const CString& key)
{
    if (!m_ui || !IsTrendWindowTag(key, RealtimeMode()))
        return 0;
    // Without a free pane the record stays unread (the caller skips it).
    CRefcountPtr<ThermoProbeTrendMeWindowPersist> persist;
    // Both conditions of RestoreTrendWindow are tested up front, because 0 may be returned only
    // while the value is unread. The object made here just proves the tag; the restore makes its
    // own.
    if (!CreateTrendWindowPersist(key, persist) || !m_ui->FindFreePaneId())
        return 0;
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream->ReadValue(kind, data, length);
    // A damaged record whose value is no composite has been read whole and restores nothing;
    // a window that cannot be restored has said why (the file trend logs it).
    if (kind == IStream::e_Composite)
        m_ui->RestoreTrendWindow(key, stream);
    return 1;
}
} // namespace quarnet
