// The optics page driven as a person would: lenses and units chosen with the keyboard, distances
// typed through Qt, Apply clicked, the ruler question and errors answered through the modal hook.
// The lenses come from a camera record registered by this test.

#include "korvalis/document/OpticsDialog.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloRegistry.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnet;
using D = OpticsDialog;

namespace
{
constexpr ECameraId kLensCamera = 901;   // a lens table (and image lens records)
constexpr ECameraId kPlainCamera = 902;  // neither a table nor image lens records
constexpr ECameraId kRecordCamera = 903; // no table, but images carry their lens record
constexpr ECameraId kOtherCamera = 904;  // the same table, another model
constexpr ECameraId kUnknownCamera = 999;

const CameraLens kLenses[] = {
    {18.9, 17.4, 0.5, -1.0, "Standard", 501},
    {12.0, 9.0, 0.075, 0.075, "Close-up", 502},
};

// Images of these cameras state their lens's angles in the first two analog values.
bool LensFromImage(const CThermo* thermo, CameraLens* lens)
{
    if (!thermo || thermo->m_A[0] == 0)
        return false;
    lens->horizontalAngle = thermo->m_A[0];
    lens->verticalAngle = thermo->m_A[1];
    lens->name = "Image lens";
    lens->code = 7;
    return true;
}

class TestCamera : public CKaloCamera
{
public:
    TestCamera(ECameraId id, const char* model, bool table, bool imageLens)
        : m_id(id), m_model(model), m_table(table), m_imageLens(imageLens)
    {
    }
    ECameraId GetId() const override { return m_id; }
    CString GetKey() const override { return "CAMERA_OPTICS_TEST"; }
    CString GetMaker() const override { return "Test"; }
    CString GetModel(const CThermo*) const override { return m_model; }
    CSize GetResolution() const override { return CSize(160, 120); }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        if (m_table)
            AnswerLenses(kLenses, table, count);
        else
            CKaloCamera::GetLenses(nullptr, table, count);
    }
    BOOL GetImageLens(const CThermo* thermo, CameraLens* lens, int* index) const override
    {
        if (!m_imageLens || !LensFromImage(thermo, lens))
            return FALSE;
        if (index)
            *index = 0;
        return TRUE;
    }

private:
    ECameraId m_id;
    const char* m_model;
    bool m_table;
    bool m_imageLens;
};

void RegisterTestCameras()
{
    static TestCamera lens(kLensCamera, "Optics Test", true, true), plain(kPlainCamera, "Plain Test", false, false),
        record(kRecordCamera, "Record Test", false, true), other(kOtherCamera, "Other Test", true, false);
    for (TestCamera* camera : {&lens, &plain, &record, &other})
        RegisterObject(camera);
}

// A 320 x 240 thermogram of the camera, optionally with its lens's angles.
class CameraImage : public quarnet::testing::TestImage
{
public:
    CameraImage(ECameraId camera, float horizontal = 0, float vertical = 0)
        : TestImage("optics"), m_camera(camera), m_horizontal(horizontal), m_vertical(vertical)
    {
    }
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_width = 320;
        thermo->m_height = 240;
        thermo->m_cameraId = m_camera;
        thermo->m_A[0] = m_horizontal;
        thermo->m_A[1] = m_vertical;
        return 1;
    }
    CSize GetSize() override { return CSize(320, 240); }

private:
    ECameraId m_camera;
    float m_horizontal, m_vertical;
};

// The document's image set holds the one frame, so that restarting it drops the frame (message 25).
void Show(ThermoDoc& doc, ECameraId camera, float horizontal = 0, float vertical = 0)
{
    PreloadImageVector frames{CRefcountPtr<CPreloadImage>(new CameraImage(camera, horizontal, vertical))};
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 0));
    ASSERT_EQ(1, doc.SelectFrame(0));
}

CCoordinateSystem& System(ThermoDoc& doc)
{
    return *doc.GetAnaObjectOwner()->GetCoordinateSystem();
}

struct OpticsFixture : ::testing::Test
{
    CWinApp app{"optics"};
    CWnd host;
    OpticsDialog page;

    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        RegisterTestCameras();
        OpticsDialog::LastDistanceText() = "";
        OpticsDialog::LastLensIndex() = 0;
        ASSERT_TRUE(host.CreateEx(0, "OpticsHost", "Optics", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(page.Create(&host));
        page.MoveWindow(0, 0, 300, 200);
        page.ShowWindow(SW_SHOW);
        afx::PumpPending();
    }
    void TearDown() override
    {
        page.DestroyWindow();
        host.DestroyWindow();
    }

    CComboBox& Combo(UINT id) { return *dynamic_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(id))); }
    CString Selected(UINT id)
    {
        CString text;
        if (Combo(id).GetCurSel() >= 0)
            Combo(id).GetLBText(Combo(id).GetCurSel(), text);
        return text;
    }
    // Chooses an entry with the keyboard, as a user of a closed drop-down list does.
    void Choose(UINT id, int item)
    {
        QWidget* widget = test::DialogItemWidget(page, id);
        ASSERT_NE(widget, nullptr);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Home);
        for (int i = 0; i < item; ++i)
            QTest::keyClick(widget, Qt::Key_Down);
        afx::PumpPending();
        ASSERT_EQ(item, Combo(id).GetCurSel());
    }
    // The units entry whose unit is so many metres long.
    int UnitItem(ThermoDoc& doc, double metres)
    {
        for (int i = 0; i < Combo(D::kUnitsCombo).GetCount(); ++i)
            if (System(doc).GetUnit(static_cast<int>(Combo(D::kUnitsCombo).GetItemData(i))).GetLengthInMeters() ==
                metres)
                return i;
        ADD_FAILURE() << "no unit of " << metres << " m";
        return 0;
    }
    void AddRuler(ThermoDoc& doc, int type, const CRect& rect)
    {
        doc.GetAnalysisObjects()->AddObject(new AnaBaseLineObj(doc.GetAnaObjectOwner(), -1, type, rect));
    }
    int Rulers(ThermoDoc& doc) { return doc.GetAnalysisObjects()->CountObjects(&IsRulerObject); }
};
} // namespace

TEST_F(OpticsFixture, ListsCamerasWithLensTablesAndFollowsTheDocumentsCamera)
{
    // Only cameras with a lens table are offered; the test camera without one is not.
    EXPECT_NE(CB_ERR, Combo(D::kCameraCombo).FindStringExact(-1, "Optics Test"));
    EXPECT_EQ(CB_ERR, Combo(D::kCameraCombo).FindStringExact(-1, "Plain Test"));
    EXPECT_FALSE(test::DialogItemEnabled(page, D::kApply)) << "no document";

    ThermoDoc doc;
    Show(doc, kLensCamera);
    EXPECT_EQ(&doc, page.GetDocument()) << "message 16 hands the document over";
    EXPECT_EQ(CString("Optics Test"), Selected(D::kCameraCombo));
    ASSERT_EQ(2, Combo(D::kLensCombo).GetCount());
    EXPECT_EQ(CString("Standard"), Selected(D::kLensCombo)) << "the name stands in for an untranslated key";
    EXPECT_TRUE(test::DialogItemEnabled(page, D::kApply));

    // Another camera's lenses cannot calibrate this image; its field is divided by its resolution.
    test::TypeIntoDialogItem(page, D::kDistanceEdit, "75");
    Choose(D::kCameraCombo, Combo(D::kCameraCombo).FindStringExact(-1, "Other Test"));
    EXPECT_FALSE(test::DialogItemEnabled(page, D::kApply));
    EXPECT_EQ(CString("0.1913 ") + Selected(D::kUnitsCombo), test::DialogItemText(page, D::kPixelSize))
        << "22.95 / 120";

    doc.RestartImageSet();
    EXPECT_EQ(nullptr, page.GetDocument()) << "message 25 drops it";
    EXPECT_FALSE(test::DialogItemEnabled(page, D::kApply));
}

TEST_F(OpticsFixture, ShowsTheImagesOwnCameraOrNoneNeverAnotherOne)
{
    struct Case
    {
        ECameraId camera;
        float horizontal;
        const char* system; // shown in the camera box
        int lenses;
    } const cases[] = {
        // Known to the catalogue without a lens table: its own entry, with the image's lens if any.
        {kPlainCamera, 0, "Plain Test", 0},
        {kRecordCamera, 20, "Record Test", 1},
        // Unknown to the catalogue: no system, no lenses, nothing to apply to this image.
        {kUnknownCamera, 0, "", 0},
        {kLensCamera, 0, "Optics Test", 2},
    };
    for (const Case& c : cases)
    {
        // Each after an image of the lens camera, whose system the page would otherwise keep.
        ThermoDoc before;
        Show(before, kLensCamera);
        ASSERT_EQ(CString("Optics Test"), Selected(D::kCameraCombo));
        before.RestartImageSet();
        ThermoDoc doc;
        Show(doc, c.camera, c.horizontal, c.horizontal);
        EXPECT_EQ(CString(c.system), Selected(D::kCameraCombo)) << c.camera;
        EXPECT_EQ(c.lenses, Combo(D::kLensCombo).GetCount()) << c.camera;
        EXPECT_EQ(*c.system != 0, test::DialogItemEnabled(page, D::kApply)) << c.camera;
        doc.RestartImageSet();
    }
    // A second image of a camera added to the box finds its entry again.
    ThermoDoc again;
    Show(again, kPlainCamera);
    int plain = 0;
    for (int i = 0; i < Combo(D::kCameraCombo).GetCount(); ++i)
    {
        CString text;
        Combo(D::kCameraCombo).GetLBText(i, text);
        plain += text == "Plain Test";
    }
    EXPECT_EQ(1, plain);
    EXPECT_EQ(CString("Plain Test"), Selected(D::kCameraCombo));
    again.RestartImageSet();
}

TEST_F(OpticsFixture, AFixedDistanceLensShowsItsDistanceInTheUnitAndCannotBeEdited)
{
    ThermoDoc doc;
    Show(doc, kLensCamera);
    test::TypeIntoDialogItem(page, D::kDistanceEdit, "3");
    Choose(D::kUnitsCombo, UnitItem(doc, 0.001));
    Choose(D::kLensCombo, 1);
    EXPECT_EQ(CString("75"), test::DialogItemText(page, D::kDistanceEdit));
    EXPECT_FALSE(test::DialogItemEnabled(page, D::kDistanceEdit));
    Choose(D::kUnitsCombo, UnitItem(doc, 1.0));
    EXPECT_EQ(CString("0.075"), test::DialogItemText(page, D::kDistanceEdit));

    // Back on a lens of free distance, the typed distance returns and can be edited again.
    Choose(D::kLensCombo, 0);
    EXPECT_EQ(CString("3"), test::DialogItemText(page, D::kDistanceEdit));
    EXPECT_TRUE(test::DialogItemEnabled(page, D::kDistanceEdit));
    EXPECT_EQ(CString("3"), OpticsDialog::LastDistanceText()) << "a fixed distance is never taken as typed";
}

TEST_F(OpticsFixture, TheFieldOfALensAtADistanceAndThePixelSize)
{
    ThermoDoc doc;
    Show(doc, kLensCamera);
    Choose(D::kUnitsCombo, UnitItem(doc, 0.001));
    test::TypeIntoDialogItem(page, D::kDistanceEdit, "75");

    double width = 0, height = 0;
    OpticsLens lens;
    ASSERT_TRUE(page.ComputeField(width, height, lens));
    EXPECT_NEAR(24.97, width, 0.005);
    EXPECT_NEAR(22.95, height, 0.005);
    EXPECT_EQ(501, lens.code);
    const CString unit = Selected(D::kUnitsCombo);
    EXPECT_EQ(CString("18.9\xC2\xB0 x 17.4\xC2\xB0"), test::DialogItemText(page, D::kFieldOfView));
    EXPECT_EQ(CString("25.0 x 23.0 ") + unit, test::DialogItemText(page, D::kImageSize));
    // The larger of 24.97 / 320 and 22.95 / 240.
    EXPECT_EQ(CString("0.0956 ") + unit, test::DialogItemText(page, D::kPixelSize));
    EXPECT_TRUE(test::SaveDialogGallery(page, "optics_page_217.png"));

    // A distance that is no positive number gives no results.
    for (const char* bad : {"", "abc", "0", "-5", "nan", "inf"})
    {
        test::TypeIntoDialogItem(page, D::kDistanceEdit, bad);
        EXPECT_FALSE(page.ComputeField(width, height, lens)) << bad;
        EXPECT_EQ(0.0, width) << bad;
        for (UINT id : {D::kFieldOfView, D::kImageSize, D::kPixelSize})
            EXPECT_EQ(CString(), test::DialogItemText(page, id)) << bad << " " << id;
    }
}

TEST_F(OpticsFixture, TheImagesOwnLensIsMatchedInTheTableOrListedOfItsOwn)
{
    ThermoDoc doc;
    Show(doc, kLensCamera, 12.0f, 9.0f);
    // Same angles, but the image's record states no distances and another id: its own entry.
    ASSERT_EQ(3, Combo(D::kLensCombo).GetCount());
    EXPECT_EQ(CString("Image lens"), Selected(D::kLensCombo));
    EXPECT_TRUE(test::DialogItemEnabled(page, D::kDistanceEdit)) << "a record without distances is no fixed lens";
    test::TypeIntoDialogItem(page, D::kDistanceEdit, "2");
    double width = 0, height = 0;
    OpticsLens lens;
    ASSERT_TRUE(page.ComputeField(width, height, lens));
    EXPECT_EQ(7, lens.code);
    EXPECT_NEAR(2 * 2 * std::tan(6.0 * 0.01745329252), width, 1e-9);
}

TEST_F(OpticsFixture, ApplyAsksBeforeRemovingRulersAndCalibratesToThePixelSize)
{
    ThermoDoc doc;
    Show(doc, kLensCamera);
    AddRuler(doc, e_Ruler, CRect(10, 10, 100, 10));
    AddRuler(doc, e_RulerVertical, CRect(20, 20, 20, 80));
    doc.SetModifiedFlag(FALSE);
    Choose(D::kUnitsCombo, UnitItem(doc, 0.001));
    test::TypeIntoDialogItem(page, D::kDistanceEdit, "75");
    const CGeoPoint before = System(doc).TPO2World(CGeoPoint(1, 1));

    {
        test::ModalScript script;
        script.MessageBox(IDNO);
        test::ClickDialogItem(page, D::kApply);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("Present rulers have to be deleted"));
    }
    EXPECT_EQ(2, Rulers(doc));
    EXPECT_EQ(before.x, System(doc).TPO2World(CGeoPoint(1, 1)).x);
    EXPECT_FALSE(doc.IsModified());

    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        test::ClickDialogItem(page, D::kApply);
    }
    EXPECT_EQ(0, Rulers(doc));
    const CGeoPoint world = System(doc).TPO2World(CGeoPoint(1, 1));
    EXPECT_NEAR(2 * 75 * std::tan(9.45 * 0.01745329252) / 320, world.x, 1e-9);
    EXPECT_NEAR(2 * 75 * std::tan(8.7 * 0.01745329252) / 240, world.y, 1e-9);
    EXPECT_NEAR(0.001, System(doc).GetUnit().GetLengthInMeters(), 1e-12);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(OpticsFixture, ApplyRefusesSettingsThatGiveNoPixelSize)
{
    ThermoDoc doc;
    Show(doc, kLensCamera);
    AddRuler(doc, e_Ruler, CRect(10, 10, 100, 10));
    doc.SetModifiedFlag(FALSE);
    for (const char* bad : {"abc", "0", "-5"})
    {
        test::TypeIntoDialogItem(page, D::kDistanceEdit, bad);
        test::ModalScript script;
        script.MessageBox(IDOK);
        test::ClickDialogItem(page, D::kApply);
        ASSERT_EQ(1u, script.Requests().size()) << bad;
        EXPECT_EQ(CString("Invalid optics settings. Please check the supplied values."), script.Requests()[0].text)
            << bad;
    }
    EXPECT_EQ(1, Rulers(doc));
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(OpticsFixture, AvailableForCamerasWithLensTablesOrImageLensRecords)
{
    EXPECT_FALSE(page.IsAvailable(nullptr));
    struct Case
    {
        ECameraId camera;
        float horizontal;
        bool available;
    } const cases[] = {
        {kLensCamera, 0, true},    {kUnknownCamera, 0, false}, {kPlainCamera, 0, false},
        {kRecordCamera, 0, false}, {kRecordCamera, 20, true},
    };
    for (const Case& c : cases)
    {
        ThermoDoc doc;
        Show(doc, c.camera, c.horizontal, c.horizontal);
        EXPECT_EQ(c.available, page.IsAvailable(&doc) != FALSE) << c.camera << " " << c.horizontal;
        doc.RestartImageSet();
    }

    // A hidden page keeps the document for when it is shown, and is available meanwhile.
    page.ShowWindow(SW_HIDE);
    ThermoDoc doc;
    Show(doc, kUnknownCamera);
    EXPECT_EQ(nullptr, page.GetDocument());
    EXPECT_TRUE(page.IsAvailable(&doc));
    page.ShowWindow(SW_SHOW);
    afx::PumpPending();
    EXPECT_EQ(&doc, page.GetDocument());
    EXPECT_FALSE(page.IsAvailable(&doc));
    doc.RestartImageSet();
}
