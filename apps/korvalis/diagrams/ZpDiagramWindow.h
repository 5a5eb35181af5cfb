#pragma once
// The MDI child window that shows one diagram of the thermogram document, with its details table,
// its cursors and a narrow toggle strip for the table. It follows the document through application
// messages, offers a context menu (scale, copy, print, export, details, object choice), saves its
// place and its object with the analysis collection and restores them, prints and exports.

#include "basalt/Diagram.h"
#include "basalt/Persistent.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/MdiChildFrame.h"

#include <memory>
#include <vector>

class CButton;
class CMenu;

namespace quarnet
{
class AnaLineObj;
class AnaObject;
class CCSVBase;
class CZpDiagram;
class ThermoDoc;
class WindowWithPlace;
class ZpDiagramLineCursorFactory;

class CZpDiagramWindow : public MdiChildFrame, public IPersistent, public AppMessageSender, public AppMessageSubscriber
{
public:
    // Commands.
    enum : UINT
    {
        kCmdAutoScale = 33298,
        kCmdImageScale = 33299,
        kCmdCopy = 57634,
        kCmdPrint = 33471,
        kCmdNewWindow = 32929,
        kCmdShowDetails = 33304,
        kCmdExport = 32910,
        kCmdSelectFirst = 1006,
        kCmdSelectLast = 1014,
    };
    // Capabilities.
    enum : int
    {
        CapFollowsObjects = 1,
        CapSelectObject = 2,
        CapSaved = 3,
    };
    static constexpr int kButtonWidth = 8;
    // Client sizes of the size classes at 96 dots per inch.
    static CSize ClassClientSize(int sizeClass);

    explicit CZpDiagramWindow(ThermoDoc* document);
    ~CZpDiagramWindow() override;

    virtual bool HasCapability(int kind) const = 0;
    virtual bool CreateAndShow(UINT flags);
    virtual bool AttachSavedObject(UINT flags);
    virtual void ShowObject(AnaObject* object);
    virtual void GetDescription(CString& title, AnaObject*& object, int& part);
    virtual int GetIconId() const { return 111; }
    virtual void NewWindow();
    virtual bool CopyPicture(int format);
    virtual bool ExportToFile(const CString& path, int format);
    virtual bool ExportData(const CString& path, bool tabSeparated);
    virtual void UpdateTitle();
    virtual void InvalidateObject(bool modified, bool flag);
    virtual CZpDiagramWindow* CreateWindowFor(ThermoDoc* /*document*/, AnaObject* /*object*/, int /*part*/)
    {
        return nullptr;
    }
    virtual void BuildContextMenu(CMenu& /*menu*/) {}
    virtual void SyncCursors() {}

    CZpDiagram* GetDiagram() const { return m_diagram; }
    CDiagramStyler* GetStyler() const { return m_styler; }
    CDiagramColorer* GetColorer() { return &m_colorer; }
    ThermoDoc* GetDocument() const { return LiveDocument(); }
    const CPoint& GetContextPoint() const { return m_contextPoint; }
    void SetContextPoint(const CPoint& point) { m_contextPoint = point; }
    // The window size of a size class (the client size at the screen's resolution with the frame).
    CSize ClassWindowSize(int sizeClass) const;
    // The largest size class whose window size fits into the current window, 0 when none does.
    int CurrentSizeClass() const;
    // The accepted objects of the document in (base type, index) order, at most nine.
    std::vector<AnaObject*> SelectableObjects() const;
    // Whether the window is being dragged by its cursor (holds the mouse capture).
    bool IsDraggingCursor() const { return m_dragged != nullptr; }
    IDiagramCursor* GetDraggedCursor() const { return m_dragged; }
    void SetShowTable(bool show);
    bool GetShowTable() const;
    const CRect& GetSavedRect() const { return m_savedRect; }
    int GetSavedSizeClass() const { return m_savedSize; }

    // Persistence.
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    void Load(IIStream* stream) override;

    void OnAppMessage(const AppMessage& message) override;
    // A palette-scale event of the document (flag bit 0 and bit 1).
    void OnPaletteEvent(int flags);

    // Runs one of the window's commands, and answers whether it is enabled (and checked).
    bool RunCommand(UINT id);
    bool QueryCommand(UINT id, bool& enabled, bool& checked);

    // The printable rectangle of a page (printer pixels) and its gap: left 1.5 m, top m, right and
    // bottom m in from the page, m half the horizontal dots per inch, gap m / 10.
    static CRect PrintableRect(int pageWidth, int pageHeight, int dpiX, int& gap);
    // Draws the printed page (header, footer, the diagram) into a page of that size; the box the
    // diagram took.
    CRect DrawPrintPage(CDC* dc, CSize page, int dpiX, int dpiY);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    DECLARE_MESSAGE_MAP()

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    afx_msg void OnLButtonUp(UINT flags, POINT point);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg void OnContextMenu(CWnd* wnd, POINT point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void PostNcDestroy() override;

    // A marker at index on the line and the lines linked to it, the object repainted around it.
    void AddLineMarker(AnaLineObj* line, int index);
    // Removes the marker of the line cursor under the point of the diagram from the line and the
    // lines linked to it; nothing when no marker's cursor is there.
    void RemoveLineMarkerAt(CDiagram& diagram, AnaLineObj* line, const CPoint& point);

    // Subclass commands beyond the base's (1021 and up); false when not one of them.
    virtual bool RunKindCommand(UINT /*id*/) { return false; }
    virtual bool QueryKindCommand(UINT /*id*/, bool& /*enabled*/, bool& /*checked*/) { return false; }
    // Painting hook of the subclasses (the profile's companion).
    virtual void AfterPaint() {}
    // A double click in the client area.
    virtual void OnDoubleClick(const CPoint& /*point*/) {}

    // Handles the update kinds the sources answered.
    void HandleUpdateKinds(const std::vector<int>& kinds);
    void MarkModified();
    void Repaint();
    void Print();
    void RefreshButton();
    void ChooseObject(UINT id);
    void WriteDataTable(CCSVBase& csv);
    // The column separator of exported tables: a tab, or the user's list separator.
    static CString TableSeparator(bool tabSeparated);
    void ApplyMenuStates(CMenu& menu);
    // The document while it exists.
    ThermoDoc* LiveDocument() const;

    ThermoDoc* m_document;
    CZpDiagram* m_diagram = nullptr;
    CDiagramTable* m_table = nullptr;
    CDiagramStyler* m_styler = nullptr;
    CDiagramColorer m_colorer;

private:
    std::unique_ptr<WindowWithPlace> m_place;
    std::unique_ptr<CButton> m_button;
    IDiagramCursor* m_dragged = nullptr;
    CPoint m_contextPoint;
    CRect m_savedRect;
    int m_savedSize = 1;
    int m_savedType = 0;
    int m_savedIndex = 0;
    bool m_orphaned = false;
};

// Brings the cursors of a window's diagram in step with the markers of its line object.
void SyncMarkerCursors(CZpDiagramWindow* window, AnaObject* object, ZpDiagramLineCursorFactory& factory);

// The document whose analysis collection is being loaded, or none.
ThermoDoc* GetDiagramLoadingDocument();
// Destroys a window (or deletes a window object that has none yet) unless it is gone already.
void DiscardDiagramWindow(CZpDiagramWindow* window);

// The factory that restores windows of a class from an analysis collection being loaded.
template <class Window> class CZpDiagramWindowFactory : public IPersistentFactory
{
public:
    explicit CZpDiagramWindowFactory(const char* tag) : m_tag(tag) { IPersistentFactory::Registry(this); }
    ~CZpDiagramWindowFactory() override { IPersistentFactory::Unregistry(this); }
    CString GetPersistID() const override { return m_tag; }
    IPersistent* CreateEmptyObject(void* context) override;
    void DeleteEmptyObject(IPersistent* object) override;

private:
    CString m_tag;
};

template <class Window> IPersistent* CZpDiagramWindowFactory<Window>::CreateEmptyObject(void*)
{
    ThermoDoc* document = GetDiagramLoadingDocument();
    return document ? new Window(document, nullptr) : nullptr;
}

template <class Window> void CZpDiagramWindowFactory<Window>::DeleteEmptyObject(IPersistent* object)
{
    DiscardDiagramWindow(dynamic_cast<CZpDiagramWindow*>(object));
}
} // namespace quarnet
