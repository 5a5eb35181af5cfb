#pragma once
// The organiser's "Infrared Analyzer" view: the images of one folder in the analysis frame, with
// five docking panes around it (temperature scale, the folder's images, the inspector, the diagram
// and the trend of the shown measurement). It keeps the panes in step with the folder and the
// measurement shown, merges its menus into the main menu while it is current, routes commands
// between the frame and the file list, and keeps the panes' layout ("AnalysisViewPanes").

#include "afx/Menu.h"
#include "olvex/AnaControlCaption.h"
#include "olvex/OvAnalysisFrame.h"
#include "olvex/OvView.h"
#include "ovlogic_desk/OvFolderViewFilter.h"
#include "xtp/CommandBarsSiteBase.h"

#include <initializer_list>
#include <memory>

class CXTPDockingPaneManager;

namespace quarnet
{
class CAnaFolderView;
class CAnaPropertyInspector;
class CAnaDiagramWnd;
class CAnaTrendWnd;
class COvDialogTemperatureScale;

class CAnalyzerView : public CXTPCommandBarsSiteBase<CWnd>,
                      public IOvView,
                      public IOvFolderViewFilter,
                      public IAnaControlCaption,
                      public OvAnalysisFrameMenuExtender,
                      public MeasurementListEventSink
{
public:
    // The docking panes.
    enum : int
    {
        kScalePane = 1,
        kFilesPane = 2,
        kInspectorPane = 3,
        kDiagramPane = 4,
        kTrendPane = 5
    };
    // Commands of the view and the file list's best-size message.
    static constexpr UINT kScaleCommand = 32945, kThumbnailsCommand = 32964, kDetailsCommand = 59411;
    static constexpr UINT kBestSizeChangedMessage = 1025;
    // Posted when the folder changed on disk: its images are followed once its views have heard.
    static constexpr UINT kFolderChangedMessage = 1096;
    // Where the panes' layout is kept.
    static constexpr const char* kPanesLayoutName = "AnalysisViewPanes";

    class CFactory : public IOvViewFactory
    {
    public:
        CString GetTag() override { return kAnalysisViewTag; }
        BOOL CanShow(const COvShellItemRef& item) override { return CanAnalyseItem(item); }
        CString GetShortName() override;
        void GetModeInfo(ModeInfo& info) override;
        void RegisterIcons(CXTPImageManager* images) override;
        IOvView* CreateView(IOvBrowser* browser) override;
    };
    static CFactory& GetFactoryInstance();

    explicit CAnalyzerView(IOvBrowser* browser);
    ~CAnalyzerView() override;

    // IOvView.
    IOvViewFactory* GetFactory() override { return &GetFactoryInstance(); }
    CWnd* CreateViewWindow(DWORD style, DWORD exStyle, CWnd* parent, UINT id) override;
    void SetFolder(COvFolderItem* folder) override;
    BOOL GetFolder(COvFolderItemRef& folder) override;
    BOOL GetItems(int kind, std::vector<COvShellItemRef>& items) override;
    void OnShow() override {}
    void Focus() override;
    void OnHide() override;
    BOOL IsModified(const std::vector<COvShellItemRef>& items) override;
    BOOL SaveChanges(const std::vector<COvShellItemRef>& items, int flag) override;
    void GetUndoManagers(std::vector<IUndoManager*>& managers) override;

    // IOvFolderViewFilter: the file list shows images that carry a measurement, nothing else.
    BOOL IsItemHidden(const CShellItem& item) const override;
    BOOL IsHiddenChangeEvent(int eventCode) const override { return eventCode == kHiddenItemsChangedEvent; }

    // IAnaControlCaption.
    void SetCaption(UINT paneId, const CString& text) override;
    // OvAnalysisFrameMenuExtender: the sort commands in the "View" popup's submenu 1.
    void ExtendMenu(CMenu* menu) override;

    // MeasurementListEventSink.
    int OnListChanged(MeasurementList* list) override;
    int OnMeasurementShown(MeasurementList* list, PersistMeasurement* image, CMeasurement* measurement,
                           int flag) override;
    int OnObjectsEvent(MeasurementList* list, int kind, const std::vector<PersistMeasurement*>& objects) override;

    // The shown state: the measurement in the panes (null: none).
    CMeasurement* GetShownMeasurement() const { return m_shown.get(); }
    void ShowMeasurement(PersistMeasurement* image, CMeasurement* measurement);
    void ShowMeasurementList(MeasurementList* list);
    // When the image on screen has gone behind the program with unsaved changes, the main
    // window's status line says once what Save would say of it (called on the folder's changes).
    void NoticeGoneImage();
    // The image at the index of the file list becomes the frame's focused one (an image added
    // behind the program too: every listed image is the view's to show).
    void FocusListedImage(int index);
    // The folder changed on disk: its measurements follow the files (another file under a name is
    // read anew), and the frame's order follows the list.
    void FollowFolder();
    // The list the image belongs to: its own, else its parent's in the frame's order.
    MeasurementList* FindMeasurementList(PersistMeasurement* image) const;

    // The windows, for the program's own use and its tests.
    COvAnalysisFrame& GetFrame();
    CAnaFolderView& GetFileList();
    COvDialogTemperatureScale& GetScale();
    CAnaPropertyInspector& GetInspector();
    CAnaDiagramWnd& GetDiagram();
    CAnaTrendWnd& GetTrend();
    CXTPDockingPaneManager& GetPaneManager();

    // The pane toggles: a pane folded away comes back and is activated, any other is folded away;
    // checked while none of the command's panes is folded away.
    void TogglePanes(std::initializer_list<int> panes);
    BOOL ArePanesShown(std::initializer_list<int> panes) const;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnDockingPaneNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBestSizeChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnFolderChanged(WPARAM, LPARAM);
    afx_msg void OnScale();
    afx_msg void OnThumbnails();
    afx_msg void OnDetails();
    afx_msg void OnUpdateScale(CCmdUI* cmdUI);
    afx_msg void OnUpdateThumbnails(CCmdUI* cmdUI);
    afx_msg void OnUpdateDetails(CCmdUI* cmdUI);
    DECLARE_MESSAGE_MAP()

private:
    struct Parts;
    class FileListSink;
    class FolderSink;
    // Makes a pane that is missing, with its placement; gives every pane its options and limits.
    void EnsurePane(int id);
    void ApplyPaneLimits();
    void RenewFilesMinimum();
    void LeaveFolder();
    bool FocusInFileList() const;

    IOvBrowser* m_browser;
    COvFolderItemRef m_folder;
    CMeasurementPtr m_shown;
    IMeasurementSorterPtr m_sorter;
    std::unique_ptr<Parts> m_parts;
    HACCEL m_accelerators = nullptr;
    // The scale window's own width, which its pane keeps.
    int m_scaleWidth = 0;
    // The file list may show sub-folders too; never set in this program.
    bool m_showFolders = false;
    // The image whose going (or replacement) the status line has said (empty: none), and what it said.
    CString m_goneSaid;
    CString m_goneText;
    // A folder change is posted and not handled yet.
    bool m_folderChangePosted = false;
};
} // namespace quarnet
