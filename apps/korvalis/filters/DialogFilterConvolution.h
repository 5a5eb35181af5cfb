#pragma once
// The kernel dialog of the convolution filter: a tree of kernels (the identity, the predefined
// kernels and the user's own, saved as small tab-separated ".cvk" files), the 25 entries in a
// grid, the divisor (typed or from the kernel's sum) and a live preview of the current image
// filtered by the document's image chain followed by the kernel being edited.

#include "afx/Dialog.h"
#include "basalt/ConvolutionKernels.h"
#include "basalt/EntryGrid.h"
#include "basalt/RefCount.h"
#include "gdi/Gdi.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <vector>

class CTreeCtrl;
class CDC;

namespace quarnet
{
class AnaFilter;
class AnaFilterList;
class KernelPreviewWindow;

// What the preview needs of the document on show. The document layer installs the factory; the
// filters reach no document without it.
class KernelPreviewSource
{
public:
    virtual ~KernelPreviewSource() = default;
    // The filters of the document's image chain at this moment (the chain's own objects); false
    // when the document is gone.
    virtual bool GetImageFilters(std::vector<CRefcountPtr<AnaFilter>>& filters) = 0;
    // The preview picture's width and height in pixels.
    virtual CSize GetImageSize() = 0;
    // Runs the chain over the preview picture and renders it into a new bitmap (compatible with
    // dc) of the size given, the picture drawn into place; the caller owns the bitmap. Null when
    // nothing can be drawn.
    virtual HBITMAP Render(AnaFilterList& chain, CDC* dc, const CSize& size, const RECT& place) = 0;
};
// A preview of the current image of the document on show, or null (no document, no image).
using KernelPreviewSourceFactory = std::unique_ptr<KernelPreviewSource> (*)();
void SetKernelPreviewSourceFactory(KernelPreviewSourceFactory factory);
KernelPreviewSourceFactory GetKernelPreviewSourceFactory();

// Reads a user kernel file: line 1 the divisor, lines 2 to 6 the rows (the first five fields of a
// line; a line of fewer fields leaves its row as it was). Rows not read are zero, a divisor not
// read is 1. Throws the file's exception when it cannot be read.
convolution_kernel ReadKernelFile(const CString& path);
// Writes the kernel in that form; throws the file's exception when it cannot be written.
void WriteKernelFile(const CString& path, const convolution_kernel& kernel);

class CDialogFilterConvolution : public CDialog
{
public:
    enum : UINT
    {
        IDD = 201,
        kTree = 543,
        kSave = 544,
        kDelete = 545,
        kDivisor = 546,
        kSize3x3 = 547,
        kSize5x5 = 548,
        kAuto = 550,
        kGrid = 348,
        kPreview = 170,
    };
    static constexpr UINT_PTR kPreviewTimer = 103;
    static constexpr UINT kPreviewDelay = 200;
    // Profile section and value of the kernel last confirmed.
    static constexpr const char* kProfileSection = "Filters\\Convolution";
    static constexpr const char* kRecentValue = "Recent";

    explicit CDialogFilterConvolution(CWnd* parent = nullptr);
    ~CDialogFilterConvolution() override;

    // The kernel to start with; "Recent" is then not applied.
    void SetKernel(const convolution_kernel& kernel);
    // After OK: the kernel and the name to give the filter.
    void GetKernel(convolution_kernel& kernel) const { kernel = m_kernel; }
    const CString& GetName() const { return m_name; }

    // The folder of the user kernels ("" when it cannot be made) and the file of a kernel name.
    static CString GetUserKernelFolder();
    static CString GetUserKernelPath(const CString& folder, const CString& name);

    // For tests: the tree and the grid, the current kernel and the bitmap the preview shows.
    CTreeCtrl* GetTree() const;
    CEntryGrid& GetGrid() { return m_grid; }
    const convolution_kernel& GetCurrentKernel() const { return m_kernel; }
    HBITMAP GetPreviewBitmap() const;
    bool HasPreviewSource() const { return m_preview != nullptr; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTreeSelChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnTreeCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg void OnSize3x3();
    afx_msg void OnSize5x5();
    afx_msg void OnSaveKernel();
    afx_msg void OnDeleteKernel();
    afx_msg void OnAutoDivisor();
    afx_msg void OnDivisorChanged();
    afx_msg void OnGridCellCommitted(NMHDR* header, LRESULT* result);
    afx_msg void OnGridValueChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    struct TreeKernel
    {
        CString name;
        convolution_kernel kernel;
    };
    void BuildTree();
    HTREEITEM AddKernelItem(HTREEITEM group, const CString& name, const convolution_kernel& kernel);
    HTREEITEM GetGroupItem(int group) const;
    // Kernel items of all groups, groups in order.
    std::vector<HTREEITEM> KernelItems() const;
    bool IsKernelItem(HTREEITEM item) const;
    int GroupOf(HTREEITEM item) const;
    HTREEITEM FindKernelItem(const convolution_kernel& kernel) const;
    void ShowKernel();
    void MakeBorderCells(bool editable);
    void ReadKernelFromDialog();
    void ApplyAutoDivisor();
    void ShowDivisor();
    void RestartPreviewTimer();
    void UpdatePreview();

    convolution_kernel m_kernel{};
    bool m_handedIn = false;
    int m_size = 1;
    CString m_name = "User defined";
    std::map<int, TreeKernel> m_kernels;
    int m_nextItem = 0;
    CString m_folder;
    CEntryGrid m_grid;
    std::unique_ptr<KernelPreviewWindow> m_previewWindow;
    std::unique_ptr<KernelPreviewSource> m_preview;
    FilterWorkBuffers m_buffers;
    bool m_showing = false;
};
} // namespace quarnet
