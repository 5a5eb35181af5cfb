// The image-place panels (191) and their list (324): the boxes driven with Qt's own clicks,
// painting into the picture frame, stacking and sizing, and panels that go away by themselves.
#include "korvalis/filters/DialogILPlace.h"
#include "korvalis/filters/DialogImagePlaceList.h"
#include "korvalis/filters/tests/mapview/MapViewFixture.h"

#include "afx/Messages.h"

using namespace quarnet;

namespace
{
// Records what the panel is asked to do; counts the panels alive.
class RecordingPlace : public CDialogILPlace
{
public:
    RecordingPlace() { ++alive; }
    ~RecordingPlace() override { --alive; }
    void DrawPicture(CDC*, const CRect& rect) override { drawn.push_back(rect); }
    void Apply(bool on) override { applied.push_back(on); }
    void Analyze(bool on) override { analyzed.push_back(on); }

    std::vector<CRect> drawn;
    std::vector<bool> applied;
    std::vector<bool> analyzed;
    static inline int alive = 0;
};

struct PanelsTest : ::testing::Test
{
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        RecordingPlace::alive = 0;
        ASSERT_TRUE(host.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 600), nullptr, 0));
    }
    void TearDown() override
    {
        if (host.m_hWnd)
            host.DestroyWindow();
        afx::PumpPending();
    }
    test::ResizeCountingHost host;
};

TEST_F(PanelsTest, BoxesReportTheirNewStateAndPaintingDrawsIntoThePictureFrame)
{
    auto* place = new RecordingPlace;
    ASSERT_TRUE(place->Create(&host));
    EXPECT_EQ(CString("Apply"), test::ItemText(*place, CDialogILPlace::kApply));
    EXPECT_EQ(CString("Max:\t1.00"), test::ItemText(*place, CDialogILPlace::kInfoFirst));
    EXPECT_FALSE(place->GetDlgItem(CDialogILPlace::kPictureFrame)->IsWindowVisible());

    test::ClickItem(*place, CDialogILPlace::kApply);
    test::ClickItem(*place, CDialogILPlace::kAnalyze);
    test::ClickItem(*place, CDialogILPlace::kApply);
    EXPECT_EQ((std::vector<bool>{true, false}), place->applied);
    EXPECT_EQ((std::vector<bool>{true}), place->analyzed);
    EXPECT_TRUE(place->IsAnalyzeChecked());

    place->SetCaption(" Emissivity Map: a.emf");
    place->SetInfo(1, "Min: 0.50");
    place->SetInfo(2, "no third line");
    EXPECT_EQ(CString(" Emissivity Map: a.emf"), test::ItemText(*place, CDialogILPlace::kCaption));
    EXPECT_EQ(CString("Min: 0.50"), test::ItemText(*place, CDialogILPlace::kInfoFirst + 1));
    place->EnableApply(false);
    EXPECT_FALSE(test::ItemEnabled(*place, CDialogILPlace::kApply));

    place->Invalidate();
    place->UpdateWindow();
    ASSERT_FALSE(place->drawn.empty());
    const CRect frame = place->GetPictureRect();
    EXPECT_FALSE(frame.IsRectEmpty());
    EXPECT_EQ(frame, place->drawn.back());

    // Closing the window takes the panel with it.
    place->SendMessage(WM_CLOSE);
    EXPECT_EQ(0, RecordingPlace::alive);
}

TEST_F(PanelsTest, TheListStacksItsPanelsAndTakesTheirSize)
{
    CDialogImagePlaceList list;
    ASSERT_TRUE(list.Create(&host));
    CRect empty;
    list.GetWindowRect(&empty);
    EXPECT_EQ(0, empty.Height()) << "laid out at dialog start";

    auto* first = new RecordingPlace;
    auto* second = new RecordingPlace;
    list.AddPlace(first);
    list.AddPlace(second);
    list.AddPlace(nullptr);
    EXPECT_EQ(2, list.GetPlaceCount());
    EXPECT_EQ(nullptr, first->m_hWnd) << "windows come with the layout";
    list.Layout();
    ASSERT_NE(nullptr, first->m_hWnd);
    CRect a, b, all;
    first->GetWindowRect(&a);
    second->GetWindowRect(&b);
    list.GetWindowRect(&all);
    EXPECT_EQ(all.top, a.top);
    EXPECT_EQ(a.bottom, b.top);
    EXPECT_EQ(all.left, b.left);
    EXPECT_EQ(a.Height() + b.Height(), all.Height());
    EXPECT_EQ(a.Width(), all.Width());

    // A panel closed on its own leaves the list.
    first->SendMessage(WM_CLOSE);
    EXPECT_EQ(1, list.GetPlaceCount());
    EXPECT_EQ(second, list.GetFirstPlace());

    // Closing all: the list is empty at once, the panels go when their messages are handled;
    // one never given a window is deleted there and then.
    list.AddPlace(new RecordingPlace);
    EXPECT_EQ(2, RecordingPlace::alive);
    list.CloseAll();
    EXPECT_EQ(0, list.GetPlaceCount());
    EXPECT_EQ(1, RecordingPlace::alive);
    afx::PumpPending();
    EXPECT_EQ(0, RecordingPlace::alive);
}

TEST_F(PanelsTest, EnterKeepsTheListEscapeClosesItWithItsPanels)
{
    const size_t windows = afx::LiveWindowCount();
    {
        CDialogImagePlaceList list;
        ASSERT_TRUE(list.Create(&host));
        list.AddPlace(new RecordingPlace);
        list.Layout();
        list.AddPlace(new RecordingPlace);
        list.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_NE(nullptr, list.m_hWnd);
        list.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(nullptr, list.m_hWnd);
        EXPECT_EQ(0, list.GetPlaceCount());
        EXPECT_EQ(0, RecordingPlace::alive);

        // A list destroyed with panels that never had a window leaves none behind.
        CDialogImagePlaceList other;
        ASSERT_TRUE(other.Create(&host));
        other.AddPlace(new RecordingPlace);
    }
    EXPECT_EQ(0, RecordingPlace::alive);
    EXPECT_EQ(windows, afx::LiveWindowCount());
}
} // namespace
