#pragma once
// The child window "3D Image": the current thermogram of the document as a surface, lattice or
// cloud of dots in the 3D view, with its tool bar (copy, print, export, the three display modes).
// There is at most one; it keeps its place through the placement memory and stores place, display
// mode and scene orientation in the document's analysis collection ("kalo_image_3D"), from which
// it is re-created when the collection is read.

#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/WorkspaceChildWindow.h"

#include <memory>

namespace quarnet
{
class C3DKaloImageView;
class CThermo;
class ThermoDoc;

class KaloImage3DWindow
    : public WorkspaceChildWindowImpl<KaloImage3DWindow, CPanesBarsSiteBase<MdiChildFrame>>
{
public:
    using Base = WorkspaceChildWindowImpl<KaloImage3DWindow, CPanesBarsSiteBase<MdiChildFrame>>;
    static constexpr const char* kPersistentTag = "kalo_image_3D";
    static constexpr UINT kToolBarId = 355;
    enum : UINT
    {
        ID_3D_SURFACE = 33484,
        ID_3D_LATTICE = 33485,
        ID_3D_DOTS = 33486,
        ID_3D_COPY = 57634,
        ID_3D_PRINT = 33487,
        ID_3D_EXPORT = 32910
    };

    explicit KaloImage3DWindow(ThermoDoc* document);
    ~KaloImage3DWindow() override;

    // The open 3D window, or null.
    static KaloImage3DWindow* GetOpenWindow();
    // 340 x 270 at 96 DPI, in screen pixels.
    static CSize MinimumSize();
    // The window for the document read from a collection (context: the collection), created as a
    // child of the main window; null without a document or when it cannot be created.
    static KaloImage3DWindow* Create(void* context);
    // Destroys the window (when it has one) and the object.
    static void DeleteEmpty(KaloImage3DWindow* window);

    C3DKaloImageView& GetView() { return *m_view; }
    // The kept copy of the document's thermogram.
    CThermo* GetThermo() const;
    void UpdateImage();
    void UpdateTitle();

    void OnAppMessage(const AppMessage& message) override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DefaultPlacement(CREATESTRUCT& cs) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    afx_msg LRESULT OnSceneChanged(WPARAM, LPARAM);
    afx_msg void OnDisplayMode(UINT id);
    afx_msg void OnUpdateDisplayMode(CCmdUI* ui);
    afx_msg void OnCopy();
    afx_msg void OnPrint();
    afx_msg void OnExport();
    DECLARE_MESSAGE_MAP()

private:
    bool CreateToolBar();
    std::unique_ptr<C3DKaloImageView> m_view;
    struct Kept;
    std::unique_ptr<Kept> m_kept;
};

// The document's current thermogram holds its raw pixels.
bool CanShowImage3D(ThermoDoc* document);
// Brings the open 3D window to the top, or opens one for the document.
void ShowImage3DWindow(ThermoDoc* document);
} // namespace quarnet
