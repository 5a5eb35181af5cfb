// The emissivity-map view: the panels a map file gives, their texts, which files leave it as it
// is, and Analyze, which opens the map itself in the document, driven with Qt's own clicks.
#include "korvalis/filters/EmisMapView.h"
#include "korvalis/filters/EmisMapViewPlace.h"
#include "korvalis/filters/tests/mapview/MapViewFixture.h"

#include "kalo/core/Thermo.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/types/KaloTypeCMap.h"
#include "korvalis/document/ThermoPicture.h"
#include "testsupport/UserLocaleScope.h"

using namespace quarnet;

namespace
{
// Shows map files in a view inside a real host window and checks the panels, their texts and
// sizes, and the document's image. The host is created before the view, its child, and TearDown
// destroys them in reverse, then pumps so that messages left by the closing are handled while the
// members still exist. ShowMapFile returns true for a map it shows or already has on show, and
// false for a file it cannot use, leaving the panels alone. The tests hold on to panel pointers
// from Place to tell kept panels from rebuilt ones.
struct EmisMapViewTest : ::testing::Test
{
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        ASSERT_TRUE(host.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 600), nullptr, 0));
        ASSERT_TRUE(view.Create(&host));
    }
    void TearDown() override
    {
        view.DestroyWindow();
        host.DestroyWindow();
        afx::PumpPending();
    }
    EmisMapViewPlace* Place(int kind) const { return view.GetMapPlace(kind); }

    // Declared first and so destroyed last: the view is handed the address of the document in
    // here.
    test::DocumentWithImage image;
    test::ResizeCountingHost host;
    EmisMapView view;
};

TEST_F(EmisMapViewTest, AMapShowsItsEmissivitiesAndTheBackgroundWhenItHasOne)
{
    test::TemperatureSettingsScope celsius("C");
    const CString plain = image.WriteMap("plain.emf");
    ASSERT_TRUE(view.ShowMapFile(plain, &image.doc));
    ASSERT_EQ(1, view.GetPlaceCount()) << "no background: one panel";
    EmisMapViewPlace* emissivity = Place(EmisMapViewPlace::kEmissivity);
    ASSERT_NE(nullptr, emissivity);
    EXPECT_EQ(nullptr, emissivity->GetPartner());
    EXPECT_EQ(CString(" Emissivity Map: plain.emf"), test::ItemText(*emissivity, CDialogILPlace::kCaption));
    EXPECT_EQ(CString("Max: 1.00 "), test::ItemText(*emissivity, CDialogILPlace::kInfoFirst));
    EXPECT_EQ(CString("Min: 0.50 "), test::ItemText(*emissivity, CDialogILPlace::kInfoFirst + 1));
    // The host is told of a new size once for each file, not for each panel: the map with two
    // panels below raises the count only from 1 to 2.
    EXPECT_EQ(1, host.resized);
    EXPECT_TRUE(view.HasPlaces());

    const CString both = image.WriteMap("both.emf", test::DocumentWithImage::Background());
    {
        // The locale is needed only around this call, because the texts are formed in it; the
        // decimal comma is still in the panels after the scope has ended.
        test::UserLocaleScope german(0x0407);
        ASSERT_TRUE(view.ShowMapFile(both, &image.doc));
    }
    // Panels of the previous file are deleted only when their close messages are handled.
    afx::PumpPending();
    ASSERT_EQ(2, view.GetPlaceCount());
    emissivity = Place(EmisMapViewPlace::kEmissivity);
    EmisMapViewPlace* background = Place(EmisMapViewPlace::kBackground);
    ASSERT_NE(nullptr, background);
    EXPECT_EQ(emissivity, view.GetFirstPlace());
    EXPECT_EQ(background, emissivity->GetPartner());
    EXPECT_EQ(emissivity, background->GetPartner());
    EXPECT_EQ(CString(" Background Map: both.emf"), test::ItemText(*background, CDialogILPlace::kCaption));
    // The literal is split before the C because C is a hex digit and would otherwise be read as
    // part of the escape \xB0.
    EXPECT_EQ(CString("Max: 30,95 \xC2\xB0" "C"), test::ItemText(*background, CDialogILPlace::kInfoFirst));
    EXPECT_EQ(CString("Min: 19,95 \xC2\xB0" "C"), test::ItemText(*background, CDialogILPlace::kInfoFirst + 1));
    // Which layer gets loaded is a static setting of the type, not of one image. Left on
    // background, it would make the next map opened anywhere give its background too.
    EXPECT_EQ(CKaloTypeCMap::kLoadBackground, CKaloTypeCMap::GetLoadedKind(background->GetPicture()->GetThermo()));
    EXPECT_EQ(CKaloTypeCMap::kLoadEmissivity, CKaloTypeCMap::GetTypeToLoad()) << "the choice goes back";
    EXPECT_EQ(2, host.resized);
    CRect list, first, second;
    view.GetWindowRect(&list);
    emissivity->GetWindowRect(&first);
    background->GetWindowRect(&second);
    EXPECT_EQ(first.Height() + second.Height(), list.Height());

    ASSERT_TRUE(test::SaveGallery(view, "korvalis-emissivity-map-view.png"));
}

TEST_F(EmisMapViewTest, TheSameFileKeepsItsPanelsAndFilesThatAreNoMapsChangeNothing)
{
    const CString path = image.WriteMap("map.emf", test::DocumentWithImage::Background());
    ASSERT_TRUE(view.ShowMapFile(path, &image.doc));
    EmisMapViewPlace* first = Place(EmisMapViewPlace::kEmissivity);

    // Another spelling of the same file.
    const CString again = CString((image.dir.Path() + "/./map.emf").c_str());
    EXPECT_TRUE(view.ShowMapFile(again, &image.doc));
    EXPECT_EQ(first, Place(EmisMapViewPlace::kEmissivity));
    // A rebuilt panel could happen to get the old address, so the unchanged count is the firmer
    // sign that nothing was rebuilt.
    EXPECT_EQ(1, host.resized);

    // Letter case counts: a file whose name differs only in case is another map.
    const CString upper = image.WriteMap("MAP.emf");
    ASSERT_TRUE(view.ShowMapFile(upper, &image.doc));
    afx::PumpPending();
    EXPECT_EQ(1, view.GetPlaceCount());
    EXPECT_EQ(CString(" Emissivity Map: MAP.emf"),
              test::ItemText(*Place(EmisMapViewPlace::kEmissivity), CDialogILPlace::kCaption));

    // Not a map, not there, or a map that cannot be read: the panels stay.
    EmisMapViewPlace* shown = Place(EmisMapViewPlace::kEmissivity);
    const CString notMap = CString(image.imagePath.c_str());
    test::ByteBuilder cut;
    // The first byte, 10, is the length of the ten letters after it. The data stops after a single
    // 16-bit value, so this file gets past the mark and fails later than the image file does.
    cut.U8(10).Chars("EMIS_MAP_2").I32LE(9001).I32LE(4).I32LE(3).I32LE(-1).I32LE(12).U16LE(950);
    const std::string cutPath = image.dir.File("cut.emf");
    cut.WriteFile(cutPath);
    // MAP.EMF comes without a folder and differs in case from the name on show, so it would be
    // accepted only if names were compared loosely.
    for (const CString& bad : {notMap, CString((image.dir.Path() + "/missing.emf").c_str()),
                               CString("MAP.EMF"), CString(cutPath.c_str())})
    {
        EXPECT_FALSE(view.ShowMapFile(bad, &image.doc)) << bad.GetString();
        // Pumped on every round, so that a panel closed by mistake would really be gone before the
        // checks.
        afx::PumpPending();
        EXPECT_EQ(shown, Place(EmisMapViewPlace::kEmissivity)) << bad.GetString();
        EXPECT_EQ(1, view.GetPlaceCount()) << bad.GetString();
    }
    EXPECT_EQ(CKaloTypeCMap::kLoadEmissivity, CKaloTypeCMap::GetTypeToLoad());
}

TEST_F(EmisMapViewTest, AnalyzeOpensTheMapAsTheDocumentsImageAndReturnsToTheFrame)
{
    ASSERT_TRUE(image.Open());
    const CString path = image.WriteMap("map.emf", test::DocumentWithImage::Background());
    ASSERT_TRUE(view.ShowMapFile(path, &image.doc));
    // Both pointers are used across the two clicks below, so opening the map as the document's
    // image must not rebuild the panels.
    EmisMapViewPlace* emissivity = Place(EmisMapViewPlace::kEmissivity);
    EmisMapViewPlace* background = Place(EmisMapViewPlace::kBackground);
    ASSERT_NE(nullptr, background);

    test::ClickItem(*background, CDialogILPlace::kAnalyze);
    const CThermo* shown = image.doc.GetThermo();
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(CKaloTypeCMap::kId, shown->m_typeId);
    EXPECT_EQ(CKaloTypeCMap::kLoadBackground, CKaloTypeCMap::GetLoadedKind(shown));
    EXPECT_EQ(CKaloTypeCMap::kLoadEmissivity, CKaloTypeCMap::GetTypeToLoad());
    EXPECT_TRUE(background->IsAnalyzeChecked());
    EXPECT_FALSE(emissivity->IsAnalyzeChecked()) << "the map on show is the background";
    EXPECT_FALSE(test::ItemEnabled(*emissivity, CDialogILPlace::kApply)) << "a map is no image to correct";

    // The box is a toggle: clearing it selects the frame again, and the type id tells that frame's
    // image from the map.
    test::ClickItem(*background, CDialogILPlace::kAnalyze);
    EXPECT_EQ(0, image.doc.GetCurrentFrameIndex());
    EXPECT_EQ(test::kLinearTypeId, image.doc.GetThermo()->m_typeId);
    EXPECT_FALSE(background->IsAnalyzeChecked());
    EXPECT_TRUE(test::ItemEnabled(*emissivity, CDialogILPlace::kApply));
}
} // namespace
