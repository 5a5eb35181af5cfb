// Saving a map (dialog, computation, file dialog, write, apply) and loading map files, answered
// through the modal hook.
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/EmisMapCreateDialog.h"
#include "korvalis/filters/tests/emismap/MapDocument.h"

#include "afx/CommonDialogs.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
using quarnet::test::MapDocument;
using quarnet::test::RadiometricFrame;
using D = EmisMapCreateDialog;

namespace
{
// Takes an emissivity map through the document in both directions: computed from frames and
// written to a file, then read from a file onto the emissivity filter. The answers to the modal
// windows are queued in a ModalScript before Save or Load runs, and the requests it recorded are
// checked afterwards. Frame gives each pixel a known emissivity and background, so the saved
// values can be compared with the law behind them. AppliedMap reads the outcome back from the
// document's filter list.
constexpr int kWidth = 8;
constexpr int kHeight = 5;

CRefcountPtr<CPreloadImage> Frame(const char* name, double kelvin)
{
    return CRefcountPtr<CPreloadImage>(new RadiometricFrame(name, kWidth, kHeight, kelvin,
                                                            [](int x, int y, double& e, double& background) {
                                                                // Emissivity changes only across and background only
                                                                // down, so mixed-up axes or layers would show: 0.50
                                                                // to 0.85 over the 8 columns, 260 to 276 K over the
                                                                // 5 rows.
                                                                e = 0.5 + 0.05 * x;
                                                                background = 260 + 4 * y;
                                                            }));
}

void Type(CWnd& dialog, UINT id, const CString& text)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd);
    widget->setFocus();
    QTest::keyClicks(widget, text.GetString());
    afx::PumpPending();
}

// Clicks near the left edge, where a check box has its indicator; the middle of a wide box can lie
// beyond its label, where Qt does not take the click.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
    afx::PumpPending();
}

CString Number(double value)
{
    CString text;
    text.Format("%.2f", value);
    return text;
}

// Null both when the filter holds no dynamic emissivity and when it holds one of another class,
// since dynamic_cast gives null in either case.
CRefcountPtr<CDynamicEAByMap> AppliedMap(MapDocument& doc)
{
    CRefcountPtr<IDynamicEA> dynamic;
    doc.GetFilterList()->GetEmissivityFilterEx()->GetDynamicEA(dynamic);
    return CRefcountPtr<CDynamicEAByMap>(dynamic_cast<CDynamicEAByMap*>(static_cast<IDynamicEA*>(dynamic)));
}
} // namespace

TEST(EmisMapSaveLoad, SavingComputesWritesAndAppliesTheMapAndLoadingItAgainDoesNothing)
{
    test::TempDir dir;
    const CString path(dir.File("hall.emf").c_str());
    MapDocument doc({Frame("a.irb", 330), Frame("b.irb", 390)});
    {
        test::ModalScript script;
        // Answers are queued in the order Save asks for them: the set-up dialog, then the file
        // dialog, which is therefore Requests()[1] below.
        script.Dialog(IDOK,
                      [&](CWnd& d)
                      {
                          EXPECT_EQ(CString("b.irb"), [&] {
                              CString t;
                              d.GetDlgItemText(D::kImage2, t);
                              return t;
                          }());
                          // The typed temperatures are those the two frames were made with, 330
                          // and 390 K; the comparison with Frame's law further down rests on that.
                          Type(d, D::kTemperature1, Number(KelvinToCurrentUnit(330)));
                          Click(d, D::kUseImage2);
                          Type(d, D::kTemperature2, Number(KelvinToCurrentUnit(390)));
                          Click(d, D::kBackgroundMap);
                      });
        script.FileDialog({path});
        EmisMap(&doc).Save();
        ASSERT_EQ(2u, script.Requests().size());
        const afx::ModalRequest& files = script.Requests()[1];
        EXPECT_EQ(CString("Save Emissivity Map"), files.text);
        EXPECT_FALSE(files.openFile);
        EXPECT_NE(0u, files.flags & OFN_OVERWRITEPROMPT);
        EXPECT_EQ(CString("Emissivity map files (*.emf)|*.emf|All files (*.*)|*.*||"), files.filter);
    }
    ASSERT_TRUE(std::filesystem::exists(path.GetString()));
    const CRefcountPtr<CDynamicEAByMap> map = AppliedMap(doc);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(path, map->GetPath());
    ASSERT_EQ(uint64_t{kWidth * kHeight}, map->GetCount());
    ASSERT_TRUE(map->HasEmissivity());
    ASSERT_TRUE(map->HasBackground());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Written in thousandths and tenths of a Kelvin, truncated.
            EXPECT_NEAR(0.5 + 0.05 * x, map->GetEmissivityValues()[y * kWidth + x], 4e-3) << x << "," << y;
            // The background enters the signal only with the weight 1 - e, which is 0.15 in the
            // last column, so the rounding of raw values to whole numbers counts nearly seven
            // times there. The tolerance is wide for that reason.
            EXPECT_NEAR(260 + 4 * y, CurrentUnitToKelvin(map->GetBackgroundValues()[y * kWidth + x]), 1.5);
        }

    // The same file again, also by another spelling of its path: nothing happens.
    {
        test::ModalScript script;
        script.FileDialog({CString((dir.Path() + "/./hall.emf").c_str())});
        EmisMap(&doc).Load();
        EXPECT_EQ(CString("Load Emissivity Map"), script.Requests()[0].text);
        EXPECT_TRUE(script.Requests()[0].openFile);
    }
    // Compares the objects, not their contents: a second load would have put a new map on the
    // filter. The variable map still holds the first one, so its address cannot have been reused.
    EXPECT_EQ(map, AppliedMap(doc));

    // A copy is another file: applied.
    const CString copy(dir.File("copy.emf").c_str());
    std::filesystem::copy_file(path.GetString(), copy.GetString());
    {
        test::ModalScript script;
        script.FileDialog({copy});
        EmisMap(&doc).Load();
    }
    ASSERT_NE(nullptr, AppliedMap(doc));
    EXPECT_EQ(copy, AppliedMap(doc)->GetPath());
}

TEST(EmisMapSaveLoad, ALoadThatFailsShowsWhyAndOnlyTheChosenLayersAreTaken)
{
    test::TempDir dir;
    MapDocument doc({Frame("a.irb", 330)});
    const CString bad(dir.File("bad.emf").c_str());
    // The file ends after four bytes, so loading has to finish in the message box scripted below.
    std::FILE* f = std::fopen(bad.GetString(), "wb");
    std::fputs("EMIS", f);
    std::fclose(f);
    {
        test::ModalScript script;
        script.FileDialog({bad});
        script.MessageBox(IDOK);
        EmisMap(&doc).Load();
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_EQ(CString("Not an emissivity map file, or different image types."), script.Requests()[1].text);
    }
    EXPECT_EQ(nullptr, AppliedMap(doc));

    // A map with both layers, applied for its background only.
    std::vector<double> e(kWidth * kHeight, 0.6), b(kWidth * kHeight, KelvinToCurrentUnit(300));
    const CString both(dir.File("both.emf").c_str());
    EmisMap map(&doc);
    ASSERT_TRUE(map.WriteFile(both, e.data(), b.data(), kWidth * kHeight));
    // The flags choose emissivity and background, in that order. The file keeps both layers; only
    // what reaches the filter is reduced, and the file still counts as the applied one.
    ASSERT_TRUE(map.Apply(both, false, true));
    ASSERT_NE(nullptr, AppliedMap(doc));
    EXPECT_FALSE(AppliedMap(doc)->HasEmissivity());
    EXPECT_TRUE(AppliedMap(doc)->HasBackground());
    EXPECT_TRUE(IsAppliedMapFile(doc.GetFilterList()->GetEmissivityFilterEx(), both));
}
