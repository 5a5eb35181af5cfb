/*
 * Lets the user pick or edit a 5x5 convolution kernel with its divisor and previews its effect on
 * an image. m_kernel is the working kernel that the tree, the grid and the divisor field read and
 * write; edits restart a timer, and UpdatePreview renders when it runs out. Kernel items in the
 * tree carry numbers that lead into m_kernels, which holds built-in kernels and those from the
 * user's .cvk files alike. Selecting an item runs OnTreeSelChanged, which replaces m_kernel, so
 * code that selects one puts its own kernel back afterwards. The preview factory must be set
 * before the dialog opens.
 */
#include "korvalis/filters/DialogFilterConvolution.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/AppDataFolder.h"
#include "basalt/CSV.h"
#include "basalt/CorrectFileName.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/DialogEnter.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/Geo.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "gdi/GdiObject.h"
#include "korvalis/filters/AnaFilterConvolution.h"
#include "korvalis/filters/AnaFilterList.h"
#include "win/Exception.h"
#include "win/FileFind.h"
#include "win/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace quarnet
{
namespace
{
// While this is null, OnInitDialog creates no preview source and the preview stays blank.
KernelPreviewSourceFactory g_previewFactory = nullptr;

constexpr COLORREF kGroupColor = RGB(0, 96, 0);
constexpr COLORREF kGroupFocusColor = RGB(255, 196, 0);
constexpr UINT kOptionsFrame = 1001;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogFilterConvolution;
            afx::DialogTemplate t{D::IDD,
                                  "D0201_Convolution Filter",
                                  0,
                                  0,
                                  372,
                                  212,
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                  "MS Shell Dlg",
                                  8,
                                  {}};
            t.items.push_back({"Static", 0xFFFF, "D0202_Filter Selection:", 7, 7, 120, 8, 0});
            t.items.push_back(
                {WC_TREEVIEW, D::kTree, "", 7, 18, 120, 187,
                 WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS});
            t.items.push_back({"Button", kOptionsFrame, "D0203_Options:", 134, 7, 120, 198, BS_GROUPBOX});
            t.items.push_back({"Static", 0xFFFF, "D0204_Divisor:", 141, 21, 50, 8, 0});
            t.items.push_back({"Edit", D::kDivisor, "", 193, 19, 54, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL});
            t.items.push_back({"Button", D::kAuto, "D0205_Auto", 193, 35, 54, 10, WS_TABSTOP | BS_AUTOCHECKBOX});
            // WS_GROUP opens the radio group and the 5x5 button without it joins, so checking one
            // clears the other; the next WS_GROUP is on the OK button.
            t.items.push_back(
                {"Button", D::kSize3x3, "3x3", 141, 51, 40, 10, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON});
            t.items.push_back({"Button", D::kSize5x5, "5x5", 193, 51, 40, 10, BS_AUTORADIOBUTTON});
            t.items.push_back({"Static", 0xFFFF, "D0345_Kernel:", 141, 67, 60, 8, 0});
            t.items.push_back({WC_LISTVIEW, D::kGrid, "", 141, 78, 106, 82,
                               WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER});
            t.items.push_back({"Button", D::kSave, "**(D0206_Save) ...", 141, 168, 50, 14, WS_TABSTOP});
            t.items.push_back({"Button", D::kDelete, "D0207_Delete", 197, 168, 50, 14, WS_TABSTOP});
            t.items.push_back({"Static", D::kPreview, "", 261, 18, 104, 150, WS_BORDER});
            t.items.push_back({"Button", IDOK, "D0000_OK", 261, 174, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON});
            t.items.push_back({"Button", IDCANCEL, "D0001_Cancel", 315, 174, 50, 14, WS_TABSTOP});
            afx::RegisterDialog(nullptr, std::move(t));
        });
}

// A whole number from a cell: its leading integer, 0 when it has none; clamped to 32 bits.
int32_t CellInteger(const CString& text)
{
    errno = 0;
    char* end = nullptr;
    // "12abc" and "12.9" give 12, and "99999999999" is held at 2147483647.
    const long long value = std::strtoll(text.GetString(), &end, 10);
    if (end == text.GetString())
        return 0;
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A decimal number from a text, in the user's notation or with a point: its leading number, 0
// when it has none.
double TextDecimal(const CString& text)
{
    double value = 0;
    StringToDouble(text.GetString(), &value);
    return value;
}

CString FormatDivisor(double divisor)
{
    CDecimalByLocale scope(0);
    CString text;
    text.Format("%.2f", divisor);
    return text;
}
} // namespace

// The preview control's picture: a bitmap the dialog hands over, drawn at the control's origin.
class KernelPreviewWindow : public CWnd
{
public:
    // Deletes the bitmap still held, as this window owns it.
    ~KernelPreviewWindow() override { SetBitmap(nullptr); }
    bool ReplaceItem(CWnd* dialog, UINT id)
    {
        CWnd* item = dialog ? dialog->GetDlgItem(static_cast<int>(id)) : nullptr;
        if (!item)
            return false;
        CRect place;
        // The place is read before the control is destroyed and converted from screen to dialog
        // coordinates, since a child window is placed in those of its parent. The new window takes
        // over the control's id.
        item->GetWindowRect(&place);
        dialog->ScreenToClient(&place);
        item->DestroyWindow();
        return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, place, dialog, id, nullptr) != FALSE;
    }
    // Takes the bitmap and deletes the one shown before.
    void SetBitmap(HBITMAP bitmap)
    {
        // The handle passed in must not be the one already held, since that one is deleted first;
        // null just clears the picture.
        if (m_bitmap)
            ::DeleteObject(m_bitmap);
        m_bitmap = bitmap;
        if (m_hWnd)
            Invalidate();
    }
    HBITMAP GetBitmap() const { return m_bitmap; }

protected:
    afx_msg void OnPaint()
    {
        // The paint DC is made even without a bitmap: it marks the area as painted, without which
        // WM_PAINT would keep coming.
        CPaintDC dc(this);
        if (!m_bitmap)
            return;
        CDC memory;
        if (!memory.CreateCompatibleDC(&dc))
            return;
        BITMAP info{};
        ::GetObject(m_bitmap, sizeof info, &info);
        // The old object goes back at the end, because a bitmap still selected into a DC cannot be
        // deleted by SetBitmap.
        HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), m_bitmap);
        dc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
        ::SelectObject(memory.GetSafeHdc(), old);
    }
    DECLARE_MESSAGE_MAP()

private:
    HBITMAP m_bitmap = nullptr;
};

BEGIN_MESSAGE_MAP(KernelPreviewWindow, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void SetKernelPreviewSourceFactory(KernelPreviewSourceFactory factory)
{
    g_previewFactory = factory;
}

KernelPreviewSourceFactory GetKernelPreviewSourceFactory()
{
    return g_previewFactory;
}

convolution_kernel ReadKernelFile(const CString& path)
{
    // The file is tab separated: the divisor on the first line, then up to five rows of five whole
    // numbers. What is missing keeps its start value, 1 for the divisor and 0 for the entries: a
    // file with a divisor and three rows leaves the last two rows zero.
    convolution_kernel kernel{1.0, {}};
    CCSV file("\t", 0);
    file.Open(path, CCSV::modeRead);
    std::vector<CString> fields;
    if (!file.Eof())
    {
        file.ReadLine(fields);
        if (!fields.empty())
            kernel.divisor = TextDecimal(fields[0]);
    }
    for (int row = 0; row < 5 && !file.Eof(); ++row)
    {
        fields.clear();
        file.ReadLine(fields);
        // A short row still counts as one, so the rows after it keep their places.
        if (fields.size() < 5)
            continue;
        for (int column = 0; column < 5; ++column)
            kernel.matrix[row * 5 + column] = CellInteger(fields[static_cast<size_t>(column)]);
    }
    file.Close();
    return kernel;
}

void WriteKernelFile(const CString& path, const convolution_kernel& kernel)
{
    CCSV file("\t", 0);
    file.Open(path, CCSV::modeWrite);
    CString text;
    // Two decimals are kept: a divisor of 0.333 is stored as 0.33. The layout is the one
    // ReadKernelFile expects.
    text.Format("%.2f", kernel.divisor);
    file.WriteLine({text});
    for (int row = 0; row < 5; ++row)
    {
        std::vector<CString> fields;
        for (int column = 0; column < 5; ++column)
        {
            text.Format("%d", kernel.matrix[row * 5 + column]);
            fields.push_back(text);
        }
        file.WriteLine(fields);
    }
    file.Close();
}

BEGIN_MESSAGE_MAP(CDialogFilterConvolution, CDialog)
ON_NOTIFY(TVN_SELCHANGED, CDialogFilterConvolution::kTree, OnTreeSelChanged)
ON_NOTIFY(NM_CUSTOMDRAW, CDialogFilterConvolution::kTree, OnTreeCustomDraw)
ON_BN_CLICKED(CDialogFilterConvolution::kSize3x3, OnSize3x3)
ON_BN_CLICKED(CDialogFilterConvolution::kSize5x5, OnSize5x5)
ON_BN_CLICKED(CDialogFilterConvolution::kSave, OnSaveKernel)
ON_BN_CLICKED(CDialogFilterConvolution::kDelete, OnDeleteKernel)
ON_BN_CLICKED(CDialogFilterConvolution::kAuto, OnAutoDivisor)
ON_EN_CHANGE(CDialogFilterConvolution::kDivisor, OnDivisorChanged)
ON_NOTIFY(CEntryGrid::kNotifyCellCommitted, CDialogFilterConvolution::kGrid, OnGridCellCommitted)
ON_NOTIFY(CEntryGrid::kNotifyValueChanged, CDialogFilterConvolution::kGrid, OnGridValueChanged)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDialogFilterConvolution::CDialogFilterConvolution(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

CDialogFilterConvolution::~CDialogFilterConvolution() = default;

void CDialogFilterConvolution::SetKernel(const convolution_kernel& kernel)
{
    m_kernel = kernel;
    // With this set, OnInitDialog keeps the given kernel instead of looking up the one used last.
    // Call it before the dialog opens, as it does not refresh the controls.
    m_handedIn = true;
}

CString CDialogFilterConvolution::GetUserKernelFolder()
{
    CString folder;
    // An empty folder means that there is no place for user kernels: BuildTree then loads none,
    // OnSaveKernel reports it and OnDeleteKernel does nothing.
    if (!GetAppDataFolder(folder, "Vantrel", "Korvalis", "Filters"))
        folder.Empty();
    return folder;
}

CString CDialogFilterConvolution::GetUserKernelPath(const CString& folder, const CString& name)
{
    // Saving and deleting both form the path here, so the same tree text leads to the same file.
    return folder + "/" + MakeCorrectFileName(name, "cvk");
}

CTreeCtrl* CDialogFilterConvolution::GetTree() const
{
    return static_cast<CTreeCtrl*>(GetDlgItem(kTree));
}

HBITMAP CDialogFilterConvolution::GetPreviewBitmap() const
{
    return m_previewWindow ? m_previewWindow->GetBitmap() : nullptr;
}

BOOL CDialogFilterConvolution::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    // Column 0 holds the grid's row captions, which the kernel does not use; it is kept narrow.
    m_grid.SubclassDlgItem(kGrid, this);
    m_grid.InsertGridColumn(0, "", 0);
    for (int column = 1; column <= 5; ++column)
        m_grid.InsertGridColumn(column, "", 30);
    for (int row = 0; row < 5; ++row)
    {
        m_grid.InsertRow(row, CString(), CString());
        // Grid columns 1 to 5 hold kernel columns 0 to 4, hence the column + 1 wherever a kernel
        // entry meets a cell.
        for (int column = 1; column <= 5; ++column)
            m_grid.SetEntryItem(row, column, std::make_unique<CEntryItemEdit>("0"));
    }
    m_grid.StretchColumns(std::vector<int>{4, 5, 5, 5, 5, 5});

    m_folder = GetUserKernelFolder();
    // OnTreeSelChanged overwrites m_kernel, so the given kernel is kept aside while the tree is
    // filled.
    const convolution_kernel handedIn = m_kernel;
    BuildTree();

    if (m_handedIn)
        m_kernel = handedIn;
    else
    {
        const CString recent =
            AfxGetApp() ? AfxGetApp()->GetProfileString(kProfileSection, kRecentValue, "") : CString();
        // The fallback when no name is stored or no kernel in the tree bears the stored one.
        m_kernel = ckPrewittV;
        if (!recent.IsEmpty())
            for (HTREEITEM item : KernelItems())
            {
                const auto& entry = m_kernels.at(static_cast<int>(GetTree()->GetItemData(item)));
                if (entry.name.CompareNoCase(recent) == 0)
                {
                    m_kernel = entry.kernel;
                    break;
                }
            }
    }

    CTreeCtrl* tree = GetTree();
    for (int group = 1; group <= 5; ++group)
        tree->Expand(GetGroupItem(group), TVE_EXPAND);
    // Kept because the selection below can replace m_kernel. When no item has these numbers, the
    // User Defined group itself is selected, which leaves nothing to delete, so the button goes
    // off.
    const convolution_kernel start = m_kernel;
    HTREEITEM select = FindKernelItem(start);
    tree->SelectItem(select ? select : GetGroupItem(5));
    m_kernel = start;
    if (!select)
        if (CWnd* remove = GetDlgItem(kDelete))
            remove->EnableWindow(FALSE);
    ShowKernel();

    m_previewWindow = std::make_unique<KernelPreviewWindow>();
    // Without a window of its own the preview is given up; UpdatePreview tests the pointer.
    if (!m_previewWindow->ReplaceItem(this, kPreview))
        m_previewWindow.reset();
    if (g_previewFactory)
        m_preview = g_previewFactory();
    SetTimer(kPreviewTimer, kPreviewDelay, nullptr);
    return TRUE;
}

void CDialogFilterConvolution::BuildTree()
{
    struct Predefined
    {
        const char* key;
        const char* text;
        const convolution_kernel* kernel;
    };
    struct Group
    {
        const char* key;
        const char* text;
        std::vector<Predefined> kernels;
    };
    // The order counts: the position here becomes the group number, and other methods rely on 1,
    // whose group item is itself a choice and gives the identity kernel, and on 5, the user's
    // kernels.
    const Group groups[] = {
        {"SD058", "Original", {}},
        {"SD059",
         "Edge Detection",
         {{"SD063", "Prewitt Vertical", &ckPrewittV},
          {"SD064", "Prewitt Horizontal", &ckPrewittH},
          {"SD065", "Sobel Vertical", &ckSobelV},
          {"SD066", "Sobel Horizontal", &ckSobelH},
          {"SD067", "Laplacian 3x3", &ckLaplacian3x3},
          {"SD068", "Laplacian 5x5", &ckLaplacian5x5}}},
        {"SD060",
         "Sharpening",
         {{"SD073", "Sharpen", &ckSharpen},
          {"SD074", "Enhance Detail", &ckDetailEnhance},
          {"SD075", "Enhance Focus", &ckFocusEnhance}}},
        {"SD061",
         "Smoothing",
         {{"SD069", "Gaussian 3x3", &ckGaussian3x3},
          {"SD070", "Gaussian 5x5", &ckGaussian5x5},
          {"SD071", "Mean 3x3", &ckSmooth3x3},
          {"SD072", "Mean 5x5", &ckSmooth5x5}}},
        {"SD062", "User Defined", {}},
    };
    CTreeCtrl* tree = GetTree();
    int number = 1;
    for (const Group& group : groups)
    {
        HTREEITEM root = tree->InsertItem(TranslateText(group.key, group.text), TVI_ROOT, TVI_LAST);
        tree->SetItemData(root, static_cast<DWORD_PTR>(number++));
        for (const Predefined& kernel : group.kernels)
            AddKernelItem(root, TranslateText(kernel.key, kernel.text), *kernel.kernel);
    }
    if (m_folder.IsEmpty())
        return;
    // Only the folder itself is searched; a file that cannot be read is left out.
    CFileFind find;
    BOOL more = find.FindFile(m_folder + "/*.cvk");
    while (more)
    {
        // FindNextFile has to run before the first file can be read, and it tells whether another
        // follows; the last file is handled with more already false.
        more = find.FindNextFile();
        if (find.IsDots() || find.IsDirectory())
            continue;
        try
        {
            const convolution_kernel kernel = ReadKernelFile(find.GetFilePath());
            AddKernelItem(GetGroupItem(5), find.GetFileTitle(), kernel);
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
}

HTREEITEM CDialogFilterConvolution::AddKernelItem(HTREEITEM group, const CString& name,
                                                  const convolution_kernel& kernel)
{
    const int number = m_nextItem++;
    m_kernels[number] = TreeKernel{name, kernel};
    HTREEITEM item = GetTree()->InsertItem(name, group, TVI_LAST);
    // A kernel item carries its key into m_kernels, a group item its group number. The two are
    // counted separately, so IsKernelItem has to tell which kind it is before the number is used.
    GetTree()->SetItemData(item, static_cast<DWORD_PTR>(number));
    return item;
}

HTREEITEM CDialogFilterConvolution::GetGroupItem(int group) const
{
    CTreeCtrl* tree = GetTree();
    // Groups are found by number because their texts are translated.
    for (HTREEITEM root = tree->GetRootItem(); root; root = tree->GetNextSiblingItem(root))
        if (static_cast<int>(tree->GetItemData(root)) == group)
            return root;
    return nullptr;
}

std::vector<HTREEITEM> CDialogFilterConvolution::KernelItems() const
{
    std::vector<HTREEITEM> items;
    CTreeCtrl* tree = GetTree();
    // Two levels are enough. The items come out in tree order, group by group, which decides which
    // of several equal kernels FindKernelItem returns.
    for (HTREEITEM root = tree->GetRootItem(); root; root = tree->GetNextSiblingItem(root))
        for (HTREEITEM item = tree->GetChildItem(root); item; item = tree->GetNextSiblingItem(item))
            items.push_back(item);
    return items;
}

bool CDialogFilterConvolution::IsKernelItem(HTREEITEM item) const
{
    // Only kernels have a parent; group items are roots.
    return item && GetTree()->GetParentItem(item) != nullptr;
}

int CDialogFilterConvolution::GroupOf(HTREEITEM item) const
{
    // 0 belongs to no group, so comparisons with 1 or 5 fail for a null item.
    if (!item)
        return 0;
    CTreeCtrl* tree = GetTree();
    HTREEITEM root = IsKernelItem(item) ? tree->GetParentItem(item) : item;
    return static_cast<int>(tree->GetItemData(root));
}

HTREEITEM CDialogFilterConvolution::FindKernelItem(const convolution_kernel& kernel) const
{
    for (HTREEITEM item : KernelItems())
    {
        auto it = m_kernels.find(static_cast<int>(GetTree()->GetItemData(item)));
        // The match is by value: a user kernel equal to a built-in one leads to the built-in item,
        // which stands earlier in the tree.
        if (it != m_kernels.end() && it->second.kernel == kernel)
            return item;
    }
    return nullptr;
}

void CDialogFilterConvolution::MakeBorderCells(bool editable)
{
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
        {
            // Skips the inner 3x3 cells, so only the 16 cells of the outer ring are replaced, and
            // whatever they held becomes 0.
            if (row != 0 && row != 4 && column != 0 && column != 4)
                continue;
            if (editable)
                m_grid.SetEntryItem(row, column + 1, std::make_unique<CEntryItemEdit>("0"));
            else
                m_grid.SetEntryItem(row, column + 1, std::make_unique<CEntryItemText>("0"));
        }
}

void CDialogFilterConvolution::ShowKernel()
{
    m_showing = true;
    const bool small = IsKernel3x3(m_kernel);
    m_size = small ? 0 : 1;
    CheckRadioButton(kSize3x3, kSize5x5, small ? kSize3x3 : kSize5x5);
    // The border cells must be rebuilt before the numbers are written, since rebuilding sets them
    // to 0.
    MakeBorderCells(!small);
    CString text;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
        {
            // The matrix runs row by row: row 2, column 2 is entry 2 * 5 + 2 = 12, the centre, and
            // stands in grid column 3.
            text.Format("%d", m_kernel.matrix[row * 5 + column]);
            m_grid.SetEntryText(row, column + 1, text);
        }
    ShowDivisor();
    m_showing = false;
}

void CDialogFilterConvolution::ShowDivisor()
{
    // Setting the text sends EN_CHANGE, so OnDivisorChanged reads the divisor back from its
    // two-decimal form: 0.333 becomes 0.33.
    SetDlgItemText(kDivisor, FormatDivisor(m_kernel.divisor));
}

void CDialogFilterConvolution::ReadKernelFromDialog()
{
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
        {
            IEntryItem* cell = m_grid.GetEntryItem(row, column + 1);
            m_kernel.matrix[row * 5 + column] = cell ? CellInteger(cell->GetText()) : 0;
        }
    CString text;
    GetDlgItemText(kDivisor, text);
    m_kernel.divisor = UsableDivisor(TextDecimal(text));
}

void CDialogFilterConvolution::ApplyAutoDivisor()
{
    const double sum = static_cast<double>(KernelSum(m_kernel));
    // Edge kernels often sum to 0, which cannot serve as a divisor. A sum of 9 gives 9, a sum of 0
    // or -4 gives 1.
    m_kernel.divisor = sum <= 0 ? 1.0 : sum;
    ShowDivisor();
}

void CDialogFilterConvolution::RestartPreviewTimer()
{
    // Each new change starts the wait again, so a run of quick edits is rendered once, after it
    // pauses.
    KillTimer(kPreviewTimer);
    SetTimer(kPreviewTimer, kPreviewDelay, nullptr);
}

void CDialogFilterConvolution::OnTreeSelChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* info = reinterpret_cast<const NMTREEVIEW*>(header);
    HTREEITEM item = info->itemNew.hItem;
    const bool kernelItem = IsKernelItem(item);
    if (CWnd* remove = GetDlgItem(kDelete))
        remove->EnableWindow(kernelItem && GroupOf(item) == 5 ? TRUE : FALSE);
    // The first group has no kernels; its own item stands for the identity kernel. Selecting
    // another group item leaves the kernel and the grid as they are.
    if (kernelItem)
    {
        auto it = m_kernels.find(static_cast<int>(GetTree()->GetItemData(item)));
        if (it == m_kernels.end())
            return;
        m_kernel = it->second.kernel;
    }
    else if (item && GroupOf(item) == 1)
        m_kernel = IdentityKernel();
    else
        return;
    ShowKernel();
    RestartPreviewTimer();
}

void CDialogFilterConvolution::OnTreeCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    // The control sends the per-item stages only if asked for them at this first stage.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
    {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT)
        return;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
    if (IsKernelItem(item))
        return;
    draw->clrText = (draw->nmcd.uItemState & CDIS_FOCUS) ? kGroupFocusColor : kGroupColor;
}

void CDialogFilterConvolution::OnSize3x3()
{
    m_size = 0;
    // Clears the ring and leaves the inner 3x3; a later return to 5x5 brings back zeros, not the
    // old numbers.
    MakeBorderCells(false);
}

void CDialogFilterConvolution::OnSize5x5()
{
    m_size = 1;
    MakeBorderCells(true);
}

void CDialogFilterConvolution::OnAutoDivisor()
{
    ApplyAutoDivisor();
    RestartPreviewTimer();
}

void CDialogFilterConvolution::OnDivisorChanged()
{
    CString text;
    GetDlgItemText(kDivisor, text);
    m_kernel.divisor = UsableDivisor(TextDecimal(text));
    if (m_hWnd)
        RestartPreviewTimer();
}

void CDialogFilterConvolution::OnGridCellCommitted(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* info = reinterpret_cast<const NMENTRYGRID*>(header);
    if (IEntryItem* cell = m_grid.GetEntryItem(info->row, info->column))
    {
        CString text;
        // Rewrites the cell as the number that is really used: "007" becomes "7", "3x" becomes "3"
        // and an empty cell "0".
        text.Format("%d", CellInteger(cell->GetText()));
        m_grid.SetEntryText(info->row, info->column, text);
    }
}

void CDialogFilterConvolution::OnGridValueChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    ReadKernelFromDialog();
    if (IsDlgButtonChecked(kAuto) == BST_CHECKED)
        ApplyAutoDivisor();
    // Selecting the matching item loads its kernel over m_kernel, so the one read from the dialog
    // is put back. When nothing matches, the tree keeps its earlier selection.
    const convolution_kernel current = m_kernel;
    if (HTREEITEM item = FindKernelItem(current))
        GetTree()->SelectItem(item);
    m_kernel = current;
    RestartPreviewTimer();
}

void CDialogFilterConvolution::OnSaveKernel()
{
    ReadKernelFromDialog();
    CTreeCtrl* tree = GetTree();
    HTREEITEM selected = tree->GetSelectedItem();
    CString preset;
    // Suggests the selected kernel's own name, so that confirming it overwrites that kernel.
    if (IsKernelItem(selected) && GroupOf(selected) == 5)
        preset = tree->GetItemText(selected);
    CDialogEnter enter(TranslateText("SD076_Enter Filter Name"), preset, this);
    if (enter.DoModal() != IDOK || enter.GetText().IsEmpty())
        return;
    const CString name = enter.GetText();
    if (m_folder.IsEmpty())
    {
        AfxMessageBox("The kernel cannot be saved: the folder for user defined kernels is not available.",
                      MB_OK | MB_ICONERROR);
        return;
    }
    // A kernel of that name in another letter case is the same kernel, and so is its file (the
    // file system may tell the cases apart).
    HTREEITEM userGroup = GetGroupItem(5);
    HTREEITEM existing = nullptr;
    for (HTREEITEM item = tree->GetChildItem(userGroup); item && !existing; item = tree->GetNextSiblingItem(item))
        if (tree->GetItemText(item).CompareNoCase(name) == 0)
            existing = item;
    try
    {
        WriteKernelFile(GetUserKernelPath(m_folder, existing ? tree->GetItemText(existing) : name), m_kernel);
    }
    catch (CException* e)
    {
        // The message is fetched before Delete, which ends the exception object.
        char message[512] = {};
        e->GetErrorMessage(message, sizeof message);
        e->Delete();
        AfxMessageBox(message, MB_OK | MB_ICONERROR);
        return;
    }
    if (existing)
    {
        // Reached only after the file was written, so tree and disk agree; the item stays and only
        // its kernel changes.
        m_kernels[static_cast<int>(tree->GetItemData(existing))].kernel = m_kernel;
        return;
    }
    const convolution_kernel current = m_kernel;
    HTREEITEM added = AddKernelItem(userGroup, name, current);
    tree->Expand(userGroup, TVE_EXPAND);
    tree->SelectItem(added);
    m_kernel = current;
}

void CDialogFilterConvolution::OnDeleteKernel()
{
    CTreeCtrl* tree = GetTree();
    HTREEITEM selected = tree->GetSelectedItem();
    if (!IsKernelItem(selected) || GroupOf(selected) != 5 || m_folder.IsEmpty())
        return;
    // The file goes first; if that fails the item stays, so the tree does not drop a kernel whose
    // file would bring it back at the next opening.
    if (!::DeleteFile(GetUserKernelPath(m_folder, tree->GetItemText(selected))))
        return;
    // The number must be read while the item still exists.
    m_kernels.erase(static_cast<int>(tree->GetItemData(selected)));
    tree->DeleteItem(selected);
}

void CDialogFilterConvolution::OnOK()
{
    ReadKernelFromDialog();
    CTreeCtrl* tree = GetTree();
    HTREEITEM selected = tree->GetSelectedItem();
    // The selected item's name is stored for the next OnInitDialog; a selected group leaves the
    // earlier entry.
    if (IsKernelItem(selected) && AfxGetApp())
        AfxGetApp()->WriteProfileString(kProfileSection, kRecentValue, tree->GetItemText(selected));
    // The name follows the numbers, not the selection: an edited kernel equal to a known one takes
    // that name, any other is "User defined".
    HTREEITEM match = FindKernelItem(m_kernel);
    m_name = match ? tree->GetItemText(match) : CString("User defined");
    KillTimer(kPreviewTimer);
    CDialog::OnOK();
}

void CDialogFilterConvolution::OnTimer(UINT_PTR id)
{
    if (id != kPreviewTimer)
    {
        CDialog::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed; this makes it fire once per restart.
    KillTimer(kPreviewTimer);
    UpdatePreview();
}

void CDialogFilterConvolution::UpdatePreview()
{
    if (!m_preview || !m_previewWindow)
        return;
    std::vector<CRefcountPtr<AnaFilter>> filters;
    if (!m_preview->GetImageFilters(filters))
        return;
    // The document's filters themselves, then the kernel being edited, over the dialog's buffers.
    AnaFilterList chain(&m_buffers);
    chain.Assign(filters, 0);
    chain.Add(
        CRefcountPtr<AnaFilter>(new AnaFilterConvolution(&AnaFilterConvolution::ClassInfo::Instance(), m_kernel)));
    CRect client;
    m_previewWindow->GetClientRect(&client);
    const CSize size = m_preview->GetImageSize();
    const CRect bounded = Bound(CRect(0, 0, size.cx, size.cy), client);
    // Centred in two steps: the first call settles the horizontal place, the second keeps that
    // left edge and centres vertically.
    CRect place = CenterRectH(client.CenterPoint().x, client.top, bounded.Size());
    place = CenterRectV(place.left, client.CenterPoint().y, place.Size());
    CClientDC dc(m_previewWindow.get());
    m_previewWindow->SetBitmap(m_preview->Render(chain, &dc, client.Size(), place));
}
} // namespace quarnet
