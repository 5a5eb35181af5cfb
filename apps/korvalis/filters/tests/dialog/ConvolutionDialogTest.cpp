// The convolution kernel dialog (201) driven through Qt's own clicks and keys, answered through the
// modal hook, over a temporary root with its own profile and user-kernel folder: the starting
// kernel, the grid and the divisor, user kernels saved, read and deleted, the preview through its
// hook, the filter's Create and Edit; a gallery picture.

#include "korvalis/filters/AnaFilterConvolution.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DialogFilterConvolution.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/DialogEnter.h"
#include "basalt/WindowLayer.h"
#include "gdi/GdiObject.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quarnet;
using D = CDialogFilterConvolution;
namespace fs = std::filesystem;

namespace
{
struct KernelDialog : ::testing::Test
{
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        ASSERT_TRUE(parent.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 150), nullptr, 0));
        folder = D::GetUserKernelFolder().GetString();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        SetKernelPreviewSourceFactory(nullptr);
    }
    void WriteFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    CWnd parent;
    std::string folder;
};

QTreeWidget* TreeWidget(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(item->m_hWnd)) : nullptr;
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const char* text)
{
    const auto found = tree->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

void ClickTreeItem(CWnd& dialog, const char* text)
{
    QTreeWidget* tree = TreeWidget(dialog, D::kTree);
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* item = FindItem(tree, text);
    ASSERT_NE(item, nullptr) << text;
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    afx::PumpPending();
}

CString SelectedText(CWnd& dialog)
{
    QTreeWidget* tree = TreeWidget(dialog, D::kTree);
    return tree && tree->currentItem() ? CString(tree->currentItem()->text(0).toUtf8().constData()) : CString();
}

void Click(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(item, nullptr) << id;
    QWidget* widget = afx::detail::WidgetOf(item->m_hWnd);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

void TypeInto(CWnd& dialog, UINT id, const char* text)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(item, nullptr) << id;
    QWidget* widget = afx::detail::WidgetOf(item->m_hWnd);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

// A double click on the kernel cell (row, column), the text typed, Return.
void TypeIntoCell(CWnd& dialog, int row, int column, const char* text)
{
    QTreeWidget* grid = TreeWidget(dialog, D::kGrid);
    ASSERT_NE(grid, nullptr);
    QTreeWidgetItem* item = grid->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    const QRect rect = grid->visualItemRect(item);
    const QPoint at(grid->header()->sectionViewportPosition(column + 1) + grid->columnWidth(column + 1) / 2,
                    rect.center().y());
    // The row is selected first, as a user's first click does; the double click then opens the editor.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    afx::PumpPending();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    afx::PumpPending();
    auto* edit = grid->viewport()->findChild<QLineEdit*>("quarnet_label_editor");
    ASSERT_NE(edit, nullptr) << "no editor on cell " << row << "," << column;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    afx::PumpPending();
}

CString CellText(D& dialog, int row, int column)
{
    IEntryItem* cell = dialog.GetGrid().GetEntryItem(row, column + 1);
    return cell ? cell->GetText() : CString("<none>");
}

bool Checked(CWnd& dialog, UINT id)
{
    return dialog.IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
}

CString ItemText(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

bool Enabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

// Answers the name dialog with the text typed.
void ScriptName(test::ModalScript& script, const char* name, CString* shown = nullptr)
{
    script.Dialog(IDOK,
                  [name, shown](CWnd& enter)
                  {
                      if (shown)
                          *shown = ItemText(enter, CDialogEnter::kEditId);
                      TypeInto(enter, CDialogEnter::kEditId, name);
                  });
}

// A preview source that renders a plain bitmap and remembers the chain it was given.
struct FakePreview : KernelPreviewSource
{
    static inline int made = 0;
    static inline int renders = 0;
    static inline std::vector<int> lastTypes;
    static inline convolution_kernel lastKernel{};
    static inline std::vector<CRefcountPtr<AnaFilter>> documentFilters;
    bool GetImageFilters(std::vector<CRefcountPtr<AnaFilter>>& filters) override
    {
        filters = documentFilters;
        return true;
    }
    CSize GetImageSize() override { return CSize(40, 30); }
    HBITMAP Render(AnaFilterList& chain, CDC* dc, const CSize& size, const RECT&) override
    {
        ++renders;
        lastTypes.clear();
        for (const auto& f : chain.GetFilters())
            lastTypes.push_back(f->GetTypeId());
        if (auto* c = dynamic_cast<AnaFilterConvolution*>(chain.GetAt(chain.GetCount() - 1)))
            lastKernel = c->GetKernel();
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(dc, size.cx, size.cy);
        return static_cast<HBITMAP>(bitmap.Detach());
    }
    static std::unique_ptr<KernelPreviewSource> Make()
    {
        ++made;
        return std::make_unique<FakePreview>();
    }
};

convolution_kernel WithZeroBorder()
{
    convolution_kernel k{3.0, {}};
    k.matrix[6] = 2;
    k.matrix[12] = -1;
    k.matrix[18] = 5;
    return k;
}
} // namespace

TEST_F(KernelDialog, AHandedInKernelShowsWithItsSizeAndGroupsAreDrawnInTheirColour)
{
    bool galleryDone = false;
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<D&>(window);
                      CString caption;
                      dialog.GetWindowText(caption);
                      EXPECT_EQ(CString("Convolution Filter"), caption);
                      EXPECT_TRUE(Checked(dialog, D::kSize3x3));
                      EXPECT_FALSE(Checked(dialog, D::kSize5x5));
                      EXPECT_EQ(CString("3.00"), ItemText(dialog, D::kDivisor));
                      EXPECT_EQ(CString("2"), CellText(dialog, 1, 1));
                      EXPECT_EQ(CString("-1"), CellText(dialog, 2, 2));
                      EXPECT_EQ(CString("5"), CellText(dialog, 3, 3));
                      galleryDone = SaveGallery(dialog, "korvalis-filter-convolution-dialog.png");
                      // The border cells only show text while 3x3 is chosen; 5x5 makes them editable.
                      EXPECT_EQ(IEntryItem::kText, dialog.GetGrid().GetEntryItem(0, 1)->GetKind());
                      EXPECT_EQ(IEntryItem::kEdit, dialog.GetGrid().GetEntryItem(1, 2)->GetKind());
                      Click(dialog, D::kSize5x5);
                      EXPECT_EQ(IEntryItem::kEdit, dialog.GetGrid().GetEntryItem(4, 5)->GetKind());
                      EXPECT_FALSE(dialog.GetGrid().GetEntryItem(4, 5)->IsReadOnly());
                      // No item holds the kernel: the user group is selected and Delete is off.
                      EXPECT_EQ(CString("User Defined"), SelectedText(dialog));
                      EXPECT_FALSE(Enabled(dialog, D::kDelete));
                      EXPECT_FALSE(dialog.HasPreviewSource());

                      // Group items are painted dark green.
                      QTreeWidget* tree = TreeWidget(dialog, D::kTree);
                      tree->clearFocus();
                      const QImage picture = tree->grab().toImage();
                      int green = 0;
                      for (int y = 0; y < picture.height(); ++y)
                          for (int x = 0; x < picture.width(); ++x)
                          {
                              const QColor c = picture.pixelColor(x, y);
                              green += c.red() < 40 && c.green() > 70 && c.green() < 130 && c.blue() < 40;
                          }
                      EXPECT_GT(green, 20);
                  });
    D dialog(&parent);
    dialog.SetKernel(WithZeroBorder());
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(galleryDone);
}

TEST_F(KernelDialog, RecentChoosesTheStartingKernelWithoutRegardToCase)
{
    const std::pair<const char*, const convolution_kernel*> cases[] = {
        {nullptr, &ckPrewittV},
        {"sobel VERTICAL", &ckSobelV},
        {"No such kernel", &ckPrewittV},
        {"Mean 5x5", &ckSmooth5x5},
    };
    for (auto [recent, expected] : cases)
    {
        if (recent)
            app.WriteProfileString(D::kProfileSection, D::kRecentValue, recent);
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        D dialog(&parent);
        dialog.DoModal();
        EXPECT_EQ(*expected, dialog.GetCurrentKernel()) << (recent ? recent : "none");
    }
}

TEST_F(KernelDialog, OkNamesTheKernelAndRemembersTheSelectedItem)
{
    {
        // An unchanged predefined kernel keeps its name.
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& dialog) { ClickTreeItem(dialog, "Sobel Horizontal"); });
        D dialog(&parent);
        ASSERT_EQ(IDOK, dialog.DoModal());
        convolution_kernel kernel{};
        dialog.GetKernel(kernel);
        EXPECT_EQ(ckSobelH, kernel);
        EXPECT_EQ(CString("Sobel Horizontal"), dialog.GetName());
        EXPECT_EQ(CString("Sobel Horizontal"), app.GetProfileString(D::kProfileSection, D::kRecentValue, ""));
    }
    {
        // One edited entry: "User defined". The cell's text becomes the number it starts with.
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& window)
                      {
                          auto& dialog = static_cast<D&>(window);
                          TypeIntoCell(dialog, 2, 2, "12abc");
                          EXPECT_EQ(CString("12"), CellText(dialog, 2, 2));
                          EXPECT_EQ(12, dialog.GetCurrentKernel().matrix[12]);
                          EXPECT_EQ(CString("Sobel Horizontal"), SelectedText(dialog)) << "the selection stays";
                      });
        D dialog(&parent);
        ASSERT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(CString("User defined"), dialog.GetName());
        convolution_kernel expected = ckSobelH;
        expected.matrix[12] = 12;
        convolution_kernel kernel{};
        dialog.GetKernel(kernel);
        EXPECT_EQ(expected, kernel);
    }
    {
        // Typing a predefined kernel's entries back selects it again.
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          ClickTreeItem(dialog, "Mean 3x3");
                          TypeIntoCell(dialog, 1, 1, "4");
                          TypeIntoCell(dialog, 1, 1, "1");
                          EXPECT_EQ(CString("Mean 3x3"), SelectedText(dialog));
                      });
        D dialog(&parent);
        ASSERT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(CString("Mean 3x3"), dialog.GetName());
    }
}

TEST_F(KernelDialog, TheDivisorIsOneForZeroOrTextAndAutoFollowsTheSum)
{
    const std::pair<const char*, double> typed[] = {
        {"0", 1.0}, {"abc", 1.0}, {"0.000001", 1.0}, {"4", 4.0}, {"2.5", 2.5}};
    for (const auto& [typedText, divisor] : typed)
    {
        const char* const text = typedText;
        test::ModalScript script;
        script.Dialog(IDOK, [text](CWnd& dialog) { TypeInto(dialog, D::kDivisor, text); });
        D dialog(&parent);
        ASSERT_EQ(IDOK, dialog.DoModal());
        convolution_kernel kernel{};
        dialog.GetKernel(kernel);
        EXPECT_EQ(divisor, kernel.divisor) << text;
    }

    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      auto& dialog = static_cast<D&>(window);
                      // Prewitt sums to 0; a centre of -5 makes the sum negative: Auto gives 1.
                      TypeIntoCell(dialog, 2, 2, "-5");
                      Click(dialog, D::kAuto);
                      EXPECT_TRUE(Checked(dialog, D::kAuto));
                      EXPECT_EQ(CString("1.00"), ItemText(dialog, D::kDivisor));
                      // While Auto is checked every grid change sets the divisor to the sum.
                      ClickTreeItem(dialog, "Gaussian 3x3");
                      TypeIntoCell(dialog, 2, 2, "6");
                      EXPECT_EQ(CString("18.00"), ItemText(dialog, D::kDivisor));
                  });
    D dialog(&parent);
    ASSERT_EQ(IDOK, dialog.DoModal());
    convolution_kernel kernel{};
    dialog.GetKernel(kernel);
    EXPECT_EQ(18.0, kernel.divisor);
}

TEST_F(KernelDialog, OriginalShowsTheIdentity)
{
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& window)
                  {
                      auto& dialog = static_cast<D&>(window);
                      ClickTreeItem(dialog, "Laplacian 5x5");
                      EXPECT_TRUE(Checked(dialog, D::kSize5x5));
                      ClickTreeItem(dialog, "Original");
                      EXPECT_EQ(IdentityKernel(), dialog.GetCurrentKernel());
                      EXPECT_TRUE(Checked(dialog, D::kSize3x3));
                      EXPECT_EQ(CString("1.00"), ItemText(dialog, D::kDivisor));
                      EXPECT_EQ(CString("1"), CellText(dialog, 2, 2));
                      EXPECT_EQ(CString("0"), CellText(dialog, 0, 0));
                      EXPECT_FALSE(Enabled(dialog, D::kDelete));
                      // Another group item changes nothing.
                      ClickTreeItem(dialog, "Smoothing");
                      EXPECT_EQ(IdentityKernel(), dialog.GetCurrentKernel());
                  });
    D dialog(&parent);
    dialog.DoModal();
}

TEST_F(KernelDialog, UserKernelFilesAreReadAsTheyStand)
{
    // Six fields: the first five count. Four fields: the row stays zero. Text: 0.
    WriteFile("Six.cvk", "2.50\n1\t2\t3\t4\t5\t6\n0\t0\t0\t0\t0\n0\t0\t1\t0\t0\n0\t0\t0\t0\t0\n9\t9\t9\t9\t9\n");
    WriteFile("Four.cvk", "4\n1\t2\t3\t4\n0\t0\t7\t0\t0\n");
    WriteFile("Text.cvk", "many\nx\ty\t3z\t\t-4\n");
    WriteFile("Empty.cvk", "");
    fs::create_directories(folder + "/Folder.cvk");
    WriteFile("Other.txt", "1\n");

    auto kernelOf = [](std::initializer_list<int> entries, double divisor)
    {
        convolution_kernel k{divisor, {}};
        int i = 0;
        for (int e : entries)
            k.matrix[i++] = e;
        return k;
    };
    const std::pair<const char*, convolution_kernel> cases[] = {
        {"Six", kernelOf({1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9}, 2.5)},
        {"Four", kernelOf({0, 0, 0, 0, 0, 0, 0, 7, 0, 0}, 4)},
        {"Text", kernelOf({0, 0, 3, 0, -4}, 0)},
        {"Empty", kernelOf({}, 1)},
    };
    for (const auto& [name, kernel] : cases)
        EXPECT_EQ(kernel, ReadKernelFile((folder + "/" + name + ".cvk").c_str())) << name;
    bool failed = false;
    try
    {
        ReadKernelFile((folder + "/Missing.cvk").c_str());
    }
    catch (CException* e)
    {
        e->Delete();
        failed = true;
    }
    EXPECT_TRUE(failed) << "a missing file is the file's error";

    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<D&>(window);
                      QTreeWidget* tree = TreeWidget(dialog, D::kTree);
                      QTreeWidgetItem* user = FindItem(tree, "User Defined");
                      ASSERT_NE(user, nullptr);
                      EXPECT_EQ(4, user->childCount()) << "only the files, no folder, no other extension";
                      EXPECT_EQ(nullptr, FindItem(tree, "Folder"));
                      ClickTreeItem(dialog, "Six");
                      EXPECT_EQ(cases[0].second, dialog.GetCurrentKernel());
                      EXPECT_TRUE(Checked(dialog, D::kSize5x5));
                      EXPECT_TRUE(Enabled(dialog, D::kDelete));
                      ClickTreeItem(dialog, "Four");
                      EXPECT_EQ(cases[1].second, dialog.GetCurrentKernel());
                      EXPECT_EQ(CString("4.00"), ItemText(dialog, D::kDivisor));
                  });
    D dialog(&parent);
    dialog.DoModal();
}

TEST_F(KernelDialog, SaveWritesAFileAndReplacesAKernelOfTheSameNameInAnyCase)
{
    test::ModalScript script;
    CString prefilled = "unset";
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<D&>(window);
                      ClickTreeItem(dialog, "Sharpen");
                      Click(dialog, D::kSave);
                      EXPECT_EQ(CString(""), prefilled) << "a predefined kernel offers no name";
                      EXPECT_EQ(CString("Edges"), SelectedText(dialog));
                      EXPECT_TRUE(Enabled(dialog, D::kDelete));

                      TypeIntoCell(dialog, 2, 2, "9");
                      Click(dialog, D::kSave);
                      EXPECT_EQ(CString("Edges"), prefilled);
                      QTreeWidget* tree = TreeWidget(dialog, D::kTree);
                      EXPECT_EQ(1, FindItem(tree, "User Defined")->childCount()) << "no second item";
                      ClickTreeItem(dialog, "Sharpen");
                      ClickTreeItem(dialog, "Edges");
                      EXPECT_EQ(9, dialog.GetCurrentKernel().matrix[12]);
                  });
    ScriptName(script, "Edges", &prefilled);
    ScriptName(script, "EDGES", &prefilled);
    D dialog(&parent);
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(CString("Edges"), dialog.GetName());
    EXPECT_EQ(CString("Edges"), app.GetProfileString(D::kProfileSection, D::kRecentValue, ""));
    EXPECT_FALSE(fs::exists(folder + "/EDGES.cvk")) << "the kernel's own file is rewritten";
    EXPECT_EQ("1.00\n0\t0\t0\t0\t0\n0\t0\t-1\t0\t0\n0\t-1\t9\t-1\t0\n0\t0\t-1\t0\t0\n0\t0\t0\t0\t0\n",
              ReadFile("Edges.cvk"));
    convolution_kernel expected = ckSharpen;
    expected.matrix[12] = 9;
    EXPECT_EQ(expected, ReadKernelFile((folder + "/Edges.cvk").c_str()));

    // The next run lists it and starts on it (it was the kernel last confirmed).
    test::ModalScript again;
    again.Dialog(IDCANCEL, [](CWnd& dialog) { EXPECT_EQ(CString("Edges"), SelectedText(dialog)); });
    D next(&parent);
    next.DoModal();
    EXPECT_EQ(expected, next.GetCurrentKernel());
}

TEST_F(KernelDialog, AFileErrorOnSaveIsShownAndChangesNothing)
{
    // A folder stands where the file would go.
    fs::create_directories(folder + "/Blocked.cvk");
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog)
                  {
                      Click(dialog, D::kSave);
                      QTreeWidget* tree = TreeWidget(dialog, D::kTree);
                      EXPECT_EQ(0, FindItem(tree, "User Defined")->childCount());
                      EXPECT_EQ(CString("Prewitt Vertical"), SelectedText(dialog));
                      // An empty name or Cancel saves nothing and asks nothing more.
                      Click(dialog, D::kSave);
                      Click(dialog, D::kSave);
                      EXPECT_EQ(0, FindItem(tree, "User Defined")->childCount());
                  });
    ScriptName(script, "Blocked");
    script.MessageBox(IDOK);
    ScriptName(script, "");
    script.Dialog(IDCANCEL);
    D dialog(&parent);
    dialog.DoModal();
    ASSERT_GE(script.Requests().size(), 3u);
    const auto& box = script.Requests()[2];
    EXPECT_EQ(afx::ModalKind::MessageBox, box.kind);
    EXPECT_NE(0u, box.type & MB_ICONERROR);
    EXPECT_NE(-1, box.text.Find("Blocked.cvk")) << box.text.GetString();
}

TEST_F(KernelDialog, DeleteRemovesTheFileAndOnlyThenTheItem)
{
    WriteFile("Gone.cvk", "1\n");
    WriteFile("Kept.cvk", "1\n");
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog)
                  {
                      QTreeWidget* tree = TreeWidget(dialog, D::kTree);
                      ClickTreeItem(dialog, "Gone");
                      Click(dialog, D::kDelete);
                      EXPECT_EQ(nullptr, FindItem(tree, "Gone"));
                      EXPECT_FALSE(fs::exists(folder + "/Gone.cvk"));

                      // The file went behind the dialog's back: the deletion fails, the item stays.
                      fs::remove(folder + "/Kept.cvk");
                      ClickTreeItem(dialog, "Kept");
                      Click(dialog, D::kDelete);
                      EXPECT_NE(nullptr, FindItem(tree, "Kept"));
                  });
    D dialog(&parent);
    dialog.DoModal();
}

TEST_F(KernelDialog, WithoutAKernelFolderNothingIsListedAndSavingTellsWhy)
{
    WriteFile("Listed.cvk", "1\n");
    fs::remove_all(folder);
    std::ofstream(folder) << "a file where the folder belongs";
    EXPECT_EQ(CString(""), D::GetUserKernelFolder());
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& dialog)
                  {
                      EXPECT_EQ(0, FindItem(TreeWidget(dialog, D::kTree), "User Defined")->childCount());
                      Click(dialog, D::kSave);
                  });
    ScriptName(script, "Anything");
    script.MessageBox(IDOK);
    D dialog(&parent);
    dialog.DoModal();
}

TEST_F(KernelDialog, ThePreviewRunsTheDocumentsFiltersAndTheKernelOnItsTimer)
{
    FakePreview::made = FakePreview::renders = 0;
    FakePreview::documentFilters = {
        AnaFilter::ClassInfo::FindByTag("filter_median")->Create(nullptr, nullptr, nullptr)};
    SetKernelPreviewSourceFactory(&FakePreview::Make);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& window)
                  {
                      auto& dialog = static_cast<D&>(window);
                      EXPECT_TRUE(dialog.HasPreviewSource());
                      const int before = FakePreview::renders;
                      dialog.SendMessage(WM_TIMER, D::kPreviewTimer, 0);
                      EXPECT_EQ(before + 1, FakePreview::renders);
                      EXPECT_EQ((std::vector<int>{6, 5}), FakePreview::lastTypes);
                      EXPECT_EQ(ckPrewittV, FakePreview::lastKernel);
                      const HBITMAP first = dialog.GetPreviewBitmap();
                      EXPECT_NE(nullptr, first);
                      ClickTreeItem(dialog, "Sobel Vertical");
                      const int after = FakePreview::renders;
                      dialog.SendMessage(WM_TIMER, D::kPreviewTimer, 0);
                      EXPECT_EQ(after + 1, FakePreview::renders);
                      EXPECT_EQ(ckSobelV, FakePreview::lastKernel);
                      EXPECT_NE(nullptr, dialog.GetPreviewBitmap());
                      dialog.SendMessage(WM_TIMER, 77, 0);
                      EXPECT_EQ(after + 1, FakePreview::renders) << "another timer is not the preview's";
                  });
    D dialog(&parent);
    dialog.DoModal();
    EXPECT_EQ(1, FakePreview::made);
    FakePreview::documentFilters.clear();
}

TEST_F(KernelDialog, CreateAndEditTakeTheKernelOnOkOnly)
{
    auto& info = AnaFilterConvolution::ClassInfo::Instance();
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        EXPECT_FALSE(info.Create(&parent, nullptr, nullptr)) << "Cancel makes no filter";
    }
    CRefcountPtr<AnaFilter> made;
    {
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& dialog) { ClickTreeItem(dialog, "Prewitt Vertical"); });
        made = info.CreateByCommand(&parent, nullptr, nullptr, 1003);
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(CString("Convolution - Prewitt Vertical"), made->GetName());
    auto* filter = dynamic_cast<AnaFilterConvolution*>(static_cast<AnaFilter*>(made));
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(ckPrewittV, filter->GetKernel());

    // Edit opens on the filter's kernel, not on "Recent".
    app.WriteProfileString(D::kProfileSection, D::kRecentValue, "Sharpen");
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [](CWnd& window)
                      {
                          auto& dialog = static_cast<D&>(window);
                          EXPECT_EQ(ckPrewittV, dialog.GetCurrentKernel());
                          ClickTreeItem(dialog, "Sobel Vertical");
                      });
        EXPECT_FALSE(made->Edit(nullptr, &parent, nullptr, nullptr));
    }
    EXPECT_EQ(ckPrewittV, filter->GetKernel()) << "Cancel changes nothing";
    {
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& dialog) { TypeIntoCell(dialog, 1, 1, "-3"); });
        EXPECT_TRUE(made->Edit(nullptr, &parent, nullptr, nullptr));
    }
    EXPECT_EQ(CString("Convolution - User defined"), made->GetName());
    EXPECT_EQ(-3, filter->GetKernel().matrix[6]);
}
