/*
 * Stacks image-place panels in a child window and settles what becomes of them when the list goes.
 * AddPlace takes a panel as a bare object; Layout, which also runs when the dialog is initialised,
 * gives it a window, so a panel added later waits for another Layout call. A panel with a window
 * is left to delete itself, one without is deleted here, which is why teardown tests m_hWnd. Lists
 * and panels point at each other through m_places and m_list, so loops that may delete panels run
 * over a separate container.
 */
#include "korvalis/filters/DialogImagePlaceList.h"

#include "afx/Resource.h"
#include "korvalis/filters/DialogILPlace.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(nullptr, afx::DialogTemplate{CDialogImagePlaceList::IDD,
                                                                        "",
                                                                        0,
                                                                        0,
                                                                        120,
                                                                        161,
                                                                        WS_CHILD,
                                                                        "MS Shell Dlg",
                                                                        8,
                                                                        {}});
                   });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogImagePlaceList, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogImagePlaceList::CDialogImagePlaceList() : CDialog(IDD) {}

CDialogImagePlaceList::~CDialogImagePlaceList()
{
    // Destroyed here, while the object is still a CDialogImagePlaceList, so that OnDestroy is
    // reached through this class's message map.
    if (m_hWnd)
        DestroyWindow();
    // Panels never given a window cannot delete themselves.
    for (CDialogILPlace* place : std::deque<CDialogILPlace*>(m_places))
    {
        // Cut the link first, so that a panel going away now or later does not call back into a
        // dying list.
        place->m_list = nullptr;
        if (!place->m_hWnd)
            delete place;
    }
    m_places.clear();
}

BOOL CDialogImagePlaceList::Create(CWnd* parent)
{
    RegisterTemplate();
    if (!CreateChildFromTemplate(IDD, parent))
        return FALSE;
    // The template's style lacks WS_VISIBLE, so the window stays hidden until it is shown.
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDialogImagePlaceList::OnInitDialog()
{
    CDialog::OnInitDialog();
    Layout();
    return TRUE;
}

void CDialogImagePlaceList::OnCancel()
{
    DestroyWindow();
}

void CDialogImagePlaceList::OnDestroy()
{
    // The panels' windows go with this one and take their panels with them; the others are
    // deleted here, so none is left behind.
    std::deque<CDialogILPlace*> windowless;
    for (CDialogILPlace* place : m_places)
        if (!place->m_hWnd)
            windowless.push_back(place);
    for (CDialogILPlace* place : windowless)
        delete place; // leaves the list
    CDialog::OnDestroy();
}

CDialogILPlace* CDialogImagePlaceList::GetPlace(int i) const
{
    return i >= 0 && i < GetPlaceCount() ? m_places[static_cast<size_t>(i)] : nullptr;
}

void CDialogImagePlaceList::AddPlace(CDialogILPlace* place)
{
    if (!place)
        return;
    // A panel belongs to one list at a time; the former list must drop its pointer before m_list
    // is overwritten.
    if (place->m_list && place->m_list != this)
        place->m_list->Forget(place);
    place->m_list = this;
    m_places.push_back(place);
}

void CDialogImagePlaceList::Forget(CDialogILPlace* place)
{
    std::erase(m_places, place);
}

void CDialogImagePlaceList::CloseAll()
{
    const std::deque<CDialogILPlace*> places = std::move(m_places);
    // A moved-from deque has unspecified contents, so it is emptied explicitly.
    m_places.clear();
    for (CDialogILPlace* place : places)
    {
        // The posted close is handled after this call returns, when the list may already be gone.
        place->m_list = nullptr;
        if (place->m_hWnd)
            place->PostMessage(WM_CLOSE);
        else
            delete place;
    }
}

void CDialogImagePlaceList::Layout()
{
    if (!m_hWnd)
        return;
    int height = 0;
    int width = 0;
    for (CDialogILPlace* place : std::deque<CDialogILPlace*>(m_places))
    {
        if (!place->m_hWnd && !place->Create(this))
            continue;
        CRect rect;
        place->GetWindowRect(&rect);
        // The running height is the top of the next panel: with heights 60 and 80 the panels sit
        // at 0 and 60, and the total becomes 140.
        place->SetWindowPos(nullptr, 0, height, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        height += rect.Height();
        width = std::max(width, static_cast<int>(rect.Width()));
    }
    // The frame of the list's own window style comes around the panels.
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    SetWindowPos(nullptr, 0, 0, width + window.Width() - client.Width(), height + window.Height() - client.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace quarnet
