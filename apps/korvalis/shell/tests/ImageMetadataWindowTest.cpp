/*
 * Drives the page that lists a thermogram's metadata as property rows, using the messages a
 * document sends while frames are shown. The fixture joins a host window, the page and a document
 * with one live image. Attach puts new entries on the document's thermogram, Start or Present then
 * announces a frame, and Shown reads the rows back. The page limits how often it refreshes, so the
 * tests advance a settable clock before a frame whose values they expect to see.
 */
#include "korvalis/shell/ImageMetadataWindow.h"

#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/KaloMetadata.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MetadataCompositeProp.h"
#include "korvalis/shell/tests/ThermoViewFixture.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// The counting base lets the thermogram own the object through its reference-counted pointer; the
// metadata interface supplies the rows.
class TestMetadata : public IRefCounterT<CRefCountMultiThreadModel>, public IKaloMetadata
{
public:
    explicit TestMetadata(std::vector<std::pair<CString, CString>> entries) : m_entries(std::move(entries)) {}
    int GetCount() const override { return static_cast<int>(m_entries.size()); }
    void GetLabel(int index, CString& text) const override
    {
        // An index out of range leaves the caller's text untouched.
        if (index >= 0 && index < GetCount())
            text = m_entries[static_cast<size_t>(index)].first;
    }
    void GetValue(int index, CString& text) const override
    {
        if (index >= 0 && index < GetCount())
            text = m_entries[static_cast<size_t>(index)].second;
    }

private:
    std::vector<std::pair<CString, CString>> m_entries;
};

struct MetadataFixture
{
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    CWnd host;
    ThermoDoc doc;
    ImageMetadataWindow page;

    MetadataFixture()
    {
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        host.CreateEx(0, "MetadataHost", "Tools", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 400), nullptr, 0);
        page.Create(&host);
        page.MoveWindow(0, 0, 260, 200);
        page.ShowWindow(SW_SHOW);
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(32, 24), 1));
    }
    ~MetadataFixture()
    {
        // The page is a child of the host, so it is destroyed first, and both go before the
        // document does.
        page.DestroyWindow();
        host.DestroyWindow();
    }
    // The thermogram on show carries these entries; with a source, its file name is named.
    void Attach(std::vector<std::pair<CString, CString>> entries, bool withSource = false)
    {
        // This changes the document's own thermogram in place, so each test follows it with a
        // message to the page.
        CThermo* thermo = doc.GetThermo();
        thermo->m_metadata = CRefcountPtr<IRefCounterBase>(new TestMetadata(std::move(entries)));
        if (withSource)
            thermo->m_presence |= CThermo::pfFileTitle;
        else
            thermo->m_presence &= ~CThermo::pfFileTitle;
    }
    void Start() { doc.SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr, &doc); }
    void Present() { doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr, &doc); }
    // Column 0 is the name and column 1 the value. A header row counts as a row too.
    std::vector<std::pair<CString, CString>> Shown()
    {
        std::vector<std::pair<CString, CString>> rows;
        CPropertyInspector& inspector = page.GetInspector();
        for (int i = 0; i < inspector.GetItemCount(); ++i)
            rows.emplace_back(inspector.GetItemText(i, 0), inspector.GetItemText(i, 1));
        return rows;
    }
};

using Rows = std::vector<std::pair<CString, CString>>;
} // namespace

TEST(ImageMetadataWindow, SameEntryNamesKeepThePropertiesWithNewValues)
{
    MetadataFixture f;
    f.Attach({{"Chip temp.", "31.2"}, {"Internal temp.", "29.8"}});
    f.Start();
    EXPECT_EQ((Rows{{"Chip temp.", "31.2"}, {"Internal temp.", "29.8"}}), f.Shown());
    MetadataCompositeProp* composite = f.page.GetComposite();
    ASSERT_NE(nullptr, composite);
    // Kept to compare addresses later: the same pointer after a refresh means the property was
    // updated and not rebuilt.
    IProp* first = composite->GetSubProp(0);
    EXPECT_TRUE(first->IsReadOnly());
    // Two entries have the indexes 0 and 1, so 2 is past the end and gives null.
    EXPECT_EQ(nullptr, composite->GetSubProp(2));

    // The next frame: the same names, other values.
    f.Attach({{"Chip temp.", "31.9"}, {"Internal temp.", "30.1"}});
    // 150 ms is beyond the 100 ms limit, so the next frame is sure to refresh the page.
    f.clock.Advance(150);
    f.Present();
    EXPECT_EQ(composite, f.page.GetComposite());
    EXPECT_EQ(first, composite->GetSubProp(0));
    EXPECT_EQ((Rows{{"Chip temp.", "31.9"}, {"Internal temp.", "30.1"}}), f.Shown());

    // Other names (or another count) build the properties anew.
    f.Attach({{"Chip temp.", "31.9"}, {"Reference temp.", "25.0"}});
    f.clock.Advance(150);
    f.Present();
    // Only checked for not being null, since a new object may get the address of the old one.
    EXPECT_NE(nullptr, f.page.GetComposite());
    EXPECT_EQ((Rows{{"Chip temp.", "31.9"}, {"Reference temp.", "25.0"}}), f.Shown());
}

TEST(ImageMetadataWindow, ASourceTextGivesAHeaderRow)
{
    MetadataFixture f;
    f.Attach({{"Lens", "24 deg"}}, false);
    f.Start();
    EXPECT_EQ((Rows{{"Lens", "24 deg"}}), f.Shown()) << "no source text, no header";

    f.Attach({{"Lens", "24 deg"}}, true);
    f.clock.Advance(150);
    f.Present();
    // The header is the file name with a colon and has an empty value.
    EXPECT_EQ((Rows{{"gradient.irsu:", ""}, {"Lens", "24 deg"}}), f.Shown());

    const QImage shown = quarnet::testing::GrabWindow(f.page.m_hWnd);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(quarnet::testing::SaveGallery(shown, "image-metadata.png"));
}

TEST(ImageMetadataWindow, PlaybackRefreshesAtMostEvery100msAndClearingEmptiesIt)
{
    MetadataFixture f;
    f.Attach({{"Frame", "1"}});
    f.Start();
    const int start = f.page.GetRefreshCount();
    for (int i = 0; i < 20; ++i) // 600 ms of frames every 30 ms
    {
        f.clock.Advance(30);
        f.Present();
    }
    // Frames come every 30 ms, so 100 ms have passed only at the fourth one, after 120 ms. Twenty
    // frames thus give about 5 refreshes, and the bounds leave one either way.
    const int refreshes = f.page.GetRefreshCount() - start;
    EXPECT_GE(refreshes, 4);
    EXPECT_LE(refreshes, 6);

    // Hidden, the page only becomes stale; shown again it refreshes once.
    f.page.ShowWindow(SW_HIDE);
    // Enough time passes for a refresh to be due, so being hidden is the only reason the page
    // stays stale.
    f.clock.Advance(150);
    f.Present();
    EXPECT_TRUE(f.page.IsStale());
    const int hidden = f.page.GetRefreshCount();
    f.page.ShowWindow(SW_SHOW);
    EXPECT_EQ(hidden + 1, f.page.GetRefreshCount());
    EXPECT_FALSE(f.page.IsStale());

    // The image set is cleared: nothing to show.
    f.doc.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr, &f.doc);
    EXPECT_EQ(nullptr, f.page.GetComposite());
    EXPECT_EQ(0, f.page.GetInspector().GetItemCount());
    EXPECT_EQ(nullptr, f.page.GetInspector().GetActiveProperty());
}
