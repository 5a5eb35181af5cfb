#pragma once
// Preview picture windows: MDI child windows beside the thermogram document that show one picture
// at a time out of a short list (visual photos, single infrared images, the visual image of the
// frame on show, automation snapshots). Other parts find them through the window census (message
// 43) with the finder functions below. A window object exists before its window: callers construct
// it with the document, add items and show one; the first picture creates the window.

#include "basalt/Drawing.h"
#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/WindowPlaceInfo.h"
#include "win/String.h"

#include <map>
#include <memory>
#include <vector>

class CXTPCommandBars;

namespace quarnet
{
class CDIBWrapper;
class CImageBase;
class CPreloadImage;
class CThermo;
class IIStream;
class IOStream;
class PreviewPictureView;
class PreviewPictureWindow;
class ThermoDoc;
class ThermoPicture;
class WindowWithPlace;

// A picture on show: it owns its image.
class PreviewPicture : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual CImageBase* GetImage() = 0;
    // The photograph used for edge detail in fusion; false when there is none.
    virtual bool GetFusionImage(const CDIBWrapper*& out) = 0;
};

// One entry of a window's list.
class PreviewPictureItem : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual CString GetPath() = 0;
    virtual bool IsVisual() = 0;
    // Shows the item's picture in the window; false when it cannot be loaded.
    virtual bool Show(PreviewPictureWindow* window) = 0;
};

class PreviewPictureWindow : public MdiChildFrame,
                             public IPersistent,
                             public IDrawing,
                             public AppMessageSubscriber,
                             public AppMessageSender
{
public:
    // Origin flags of the picture on show.
    enum : int
    {
        OriginAutomatic = 1, // set by the image set's automatic visual-image display
        OriginQuiet = 2,     // a quiet update while following frames
        OriginSnapshot = 4,  // an automation snapshot
    };
    // Finder kinds.
    enum : int
    {
        KindAll = 0,
        KindVisual = 1,
        KindOther = 2,
    };
    static constexpr const char* kPersistTag = "preview_picture";
    static constexpr UINT kToolBarId = 344;

    explicit PreviewPictureWindow(ThermoDoc* document = nullptr);
    ~PreviewPictureWindow() override;

    // Builds an item for the file (visual first when `visual`, else infrared first) and inserts it
    // unless an item of the same path and kind exists. True when an item was made.
    bool AddItem(const CString& path, bool visual);
    // Shows the item of the path (the same kind first); an item that fails is removed.
    bool ShowItem(const CString& path, bool visual);
    // The item after (next) or before the one on show; the first item when the one on show is not
    // in the list; null at either end.
    CRefcountPtr<PreviewPictureItem> GetNeighbourItem(bool next);
    const std::vector<CRefcountPtr<PreviewPictureItem>>& GetItems() const { return m_items; }

    bool SetVisualImage(const CString& path, int flags);
    // The encoded picture in the memory block; the path names where it came from.
    bool SetVisualImageFromStream(const CString& path, const void* data, size_t size);
    // Takes over the image (owned by the new picture, freed on failure).
    bool SetSnapshotImage(CImageBase* image);
    bool SetThermoDibImage(const CString& name, CThermo* thermo, int flags);
    bool SetPreloadImage(CPreloadImage* image);
    bool SetThermoPicture(ThermoPicture* picture);
    // Shows the picture, creating the window on first use; false when it cannot be created.
    bool ShowPicture(PreviewPicture* picture, bool title);

    CImageBase* GetPicture() const;
    bool GetFusionImage(const CDIBWrapper*& out) const;
    CString GetPicturePath() const;
    CString GetVisualItemPath() const;
    const CString& GetVisualSourcePath() const { return m_visualSourcePath; }
    bool IsSnapshotWindow() const { return (m_origin & OriginSnapshot) != 0; }
    int GetOrigin() const { return m_origin; }
    ThermoDoc* GetDocument() const { return m_document; }
    PreviewPictureView* GetView() const { return m_view; }
    void UpdateNow();

    // IDrawing: the picture's size (the view's client size without one), drawn as the view paints.
    CSize GetDrawingSize() override;
    void DrawDrawing(CDC* dc, const CRect& rect) override;

    // IPersistent
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    void Load(IIStream* stream) override;

    void OnAppMessage(const AppMessage& message) override;

    // The factory of "preview_picture" records; the product registers one.
    static IPersistentFactory& Factory();

    DECLARE_MESSAGE_MAP()

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The tool bar takes the top of the client, the view the rest.
    void RecalcLayout(BOOL notify = TRUE) override;
    void PostNcDestroy() override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnContextMenu(CWnd* pWnd, POINT point);
    afx_msg void OnUpdateActivate(CCmdUI* cmdUI);
    afx_msg void OnUpdateShowInNewWindow(CCmdUI* cmdUI);
    afx_msg void OnUpdateNext(CCmdUI* cmdUI);
    afx_msg void OnUpdatePrevious(CCmdUI* cmdUI);
    afx_msg void OnUpdateDelete(CCmdUI* cmdUI);
    afx_msg void OnUpdateAlways(CCmdUI* cmdUI);

public:
    // Commands, for the popup menu, the tool bar and tests.
    void OnActivateItem();
    bool CanActivateItem() const;
    void OnShowInNewWindow();
    bool CanShowInNewWindow() const;
    void OnNext();
    void OnPrevious();
    bool CanStep(bool next);
    void OnOpen();
    void OnDelete();
    bool CanDelete() const;
    void OnCopy();
    void OnExport();
    // Whether the picture on show is the item (by path and kind).
    bool IsItemOnShow(PreviewPictureItem* item) const;
    // The place kept from storage until the window exists.
    bool HasPendingPlace() const { return m_pendingPlace; }
    WindowWithPlace* GetPlace() const { return m_place.get(); }

private:
    void InsertItem(PreviewPictureItem* item);
    std::vector<CRefcountPtr<PreviewPictureItem>>::iterator FindItem(const CString& path, bool visual);
    void RemoveItem(PreviewPictureItem* item);
    bool CreateFrame();
    void PlaceInitially();
    bool CreateToolBar();
    void TrackPopup(POINT point);
    CRect NormalRect() const;
    void ReadPlace(IIStream* stream);

    std::unique_ptr<CXTPCommandBars> m_commandBars;
    ThermoDoc* m_document = nullptr;
    std::vector<CRefcountPtr<PreviewPictureItem>> m_items;
    PreviewPictureView* m_view = nullptr;
    CString m_visualSourcePath;
    bool m_pendingPlace = false;
    WindowPlaceInfo m_pending;
    CString m_originPath;
    std::unique_ptr<WindowWithPlace> m_place;
    int m_origin = 0;
    CRefcountPtr<PreviewPicture> m_picture;
};

// Places read from a collection for pictures not on show yet, by picture path (case-sensitive);
// a window that shows the path takes its place once and the entry goes.
class PreviewPlacementStore
{
public:
    static PreviewPlacementStore& Instance();
    // Replaces an older place of the path.
    void Put(const CString& path, const WindowPlaceInfo& place);
    // The place of the path, removed from the store; false when none is kept.
    bool Take(const CString& path, WindowPlaceInfo& place);
    size_t GetCount() const { return m_places.size(); }
    void Clear() { m_places.clear(); }
    // The factory of "preview_wpos" records, each applied as it is read; the product registers it.
    static IPersistentFactory& Factory();

private:
    std::map<CString, WindowPlaceInfo> m_places;
};

// The window census (message 43, param the kind) and its answers; 0 all, 1 visual windows only,
// 2 the others.
std::vector<PreviewPictureWindow*> FindPreviewPictureWindows(int kind);
// The first window of the kind; for kind 0 visual windows come first. Null when none.
PreviewPictureWindow* FindPreviewPictureWindow(int kind);
PreviewPictureWindow* FindSnapshotPreviewWindow();
// The first visual window that shows a picture.
PreviewPictureWindow* FindVisualPictureWindow();
// The first window whose picture path equals the path, case ignored.
PreviewPictureWindow* FindPreviewWindowByPath(const CString& path);
// Closes every window but the first whose picture path equals the path (case ignored).
void ClosePreviewWindowsExcept(const CString& path);
// DestroyWindow with a window, else delete; the second only when the list is empty.
void DestroyWindowOrDelete(PreviewPictureWindow* window);
void DestroyPreviewPictureWindow(PreviewPictureWindow* window);
// False for snapshot windows; true when the picture's image is a visual image.
bool IsVisualPreviewWindow(const PreviewPictureWindow* window);

// File Open's "Open in Preview": each file goes to the visual window or the thermogram window (the
// visual one first when `visual`), made when missing; each window that took a file shows the first
// it took. When none took anything an error says why (`forced`: the box was checked and disabled).
// False then.
bool OpenFilesInPreviewWindows(ThermoDoc* document, const std::vector<CString>& paths, bool visual, bool forced);
} // namespace quarnet
