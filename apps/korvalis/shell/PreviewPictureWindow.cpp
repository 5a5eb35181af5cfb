#include "korvalis/shell/PreviewPictureWindow.h"

#include "korvalis/document/PreviewPictureWindowFinder.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "xtp/CommandBars.h"

#include <algorithm>

namespace quarnet
{
BEGIN_MESSAGE_MAP(PreviewPictureWindow, MdiChildFrame)
END_MESSAGE_MAP()

PreviewPictureWindow::PreviewPictureWindow(ThermoDoc* document) : m_document(document) {}
PreviewPictureWindow::~PreviewPictureWindow() = default;
bool PreviewPictureWindow::AddItem(const CString&, bool) { return false; }
bool PreviewPictureWindow::ShowItem(const CString&, bool) { return false; }
CRefcountPtr<PreviewPictureItem> PreviewPictureWindow::GetNeighbourItem(bool) { return {}; }
bool PreviewPictureWindow::SetVisualImage(const CString&, int) { return false; }
bool PreviewPictureWindow::SetVisualImageFromStream(const CString&, const void*, size_t) { return false; }
bool PreviewPictureWindow::SetSnapshotImage(CImageBase*) { return false; }
bool PreviewPictureWindow::SetThermoDibImage(const CString&, CThermo*, int) { return false; }
bool PreviewPictureWindow::SetPreloadImage(CPreloadImage*) { return false; }
bool PreviewPictureWindow::SetThermoPicture(ThermoPicture*) { return false; }
bool PreviewPictureWindow::ShowPicture(PreviewPicture*, bool) { return false; }
CImageBase* PreviewPictureWindow::GetPicture() const { return nullptr; }
bool PreviewPictureWindow::GetFusionImage(const CDIBWrapper*&) const { return false; }
CString PreviewPictureWindow::GetPicturePath() const { return {}; }
CString PreviewPictureWindow::GetVisualItemPath() const { return {}; }
void PreviewPictureWindow::UpdateNow() {}
CSize PreviewPictureWindow::GetDrawingSize() { return CSize(0, 0); }
void PreviewPictureWindow::DrawDrawing(CDC*, const CRect&) {}
void PreviewPictureWindow::SaveImpl(IOStream*) const {}
int PreviewPictureWindow::LoadImpl(IIStream*, const CString&) { return 0; }
void PreviewPictureWindow::Load(IIStream* stream) { IPersistent::Load(stream); }
void PreviewPictureWindow::OnAppMessage(const AppMessage&) {}
IPersistentFactory& PreviewPictureWindow::Factory()
{
    static CPersistentFactoryT<PreviewPictureWindow> factory(kPersistTag);
    return factory;
}
BOOL PreviewPictureWindow::PreCreateWindow(CREATESTRUCT& cs) { return MdiChildFrame::PreCreateWindow(cs); }
BOOL PreviewPictureWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return MdiChildFrame::OnWndMsg(message, wParam, lParam, pResult);
}
void PreviewPictureWindow::PostNcDestroy() { MdiChildFrame::PostNcDestroy(); }
int PreviewPictureWindow::OnCreate(LPCREATESTRUCT) { return -1; }
void PreviewPictureWindow::OnClose() {}
void PreviewPictureWindow::OnDestroy() {}
void PreviewPictureWindow::OnSize(UINT, int, int) {}
void PreviewPictureWindow::OnContextMenu(CWnd*, CPoint) {}
void PreviewPictureWindow::OnUpdateActivate(CCmdUI*) {}
void PreviewPictureWindow::OnUpdateShowInNewWindow(CCmdUI*) {}
void PreviewPictureWindow::OnUpdateNext(CCmdUI*) {}
void PreviewPictureWindow::OnUpdatePrevious(CCmdUI*) {}
void PreviewPictureWindow::OnUpdateDelete(CCmdUI*) {}
void PreviewPictureWindow::OnUpdateAlways(CCmdUI*) {}
void PreviewPictureWindow::OnActivateItem() {}
bool PreviewPictureWindow::CanActivateItem() const { return false; }
void PreviewPictureWindow::OnShowInNewWindow() {}
bool PreviewPictureWindow::CanShowInNewWindow() const { return false; }
void PreviewPictureWindow::OnNext() {}
void PreviewPictureWindow::OnPrevious() {}
bool PreviewPictureWindow::CanStep(bool) { return false; }
void PreviewPictureWindow::OnOpen() {}
void PreviewPictureWindow::OnDelete() {}
bool PreviewPictureWindow::CanDelete() const { return false; }
void PreviewPictureWindow::OnCopy() {}
void PreviewPictureWindow::OnExport() {}
bool PreviewPictureWindow::IsItemOnShow(PreviewPictureItem*) const { return false; }

std::vector<PreviewPictureWindow*> FindPreviewPictureWindows(int) { return {}; }
PreviewPictureWindow* FindPreviewPictureWindow(int) { return nullptr; }
PreviewPictureWindow* FindSnapshotPreviewWindow() { return nullptr; }
PreviewPictureWindow* FindVisualPictureWindow() { return nullptr; }
PreviewPictureWindow* FindPreviewWindowByPath(const CString&) { return nullptr; }
void ClosePreviewWindowsExcept(const CString&) {}
void DestroyWindowOrDelete(PreviewPictureWindow* window) { delete window; }
void DestroyPreviewPictureWindow(PreviewPictureWindow* window) { delete window; }
bool IsVisualPreviewWindow(const PreviewPictureWindow*) { return false; }
} // namespace quarnet
