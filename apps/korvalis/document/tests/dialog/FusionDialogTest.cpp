// The fusion dialog over a document shown fused with a photo: its controls, driven through Qt,
// change the picture while it is open; Cancel puts the picture back, OK keeps it.
#include "kalo_desk/DialogKaloVisualLayer.h"

#include "afx/WndImpl.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFusion.h"
#include "korvalis/document/ThermoImagePainter.h"
#include "korvalis/document/tests/PreviewTestSupport.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
using quarnet::testing::TestImage;
using V = CDialogKaloVisualLayer;

namespace
{
// Pure red, so a blend shows up as a rise in the red channel, and a fully transparent infrared
// layer must paint exactly this value in each pixel.
constexpr COLORREF kPhoto = RGB(255, 0, 0);

// A width x height thermogram whose temperature is the column index.
class ColumnImage : public TestImage
{
public:
    ColumnImage(int w, int h) : TestImage("columns"), m_w(w), m_h(h) {}
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_width = m_w;
        thermo->m_height = m_h;
        thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(m_w) * size_t(m_h));
        // Rows are stored one after another: with a width of 8, column 3 of row 2 is index 19 and
        // holds 3. All rows are alike, so it does not matter which one a test reads back.
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                thermo->m_temperatures[y * m_w + x] = x;
        return 1;
    }

private:
    int m_w;
    int m_h;
};

// Members are built in the order main, doc, window and destroyed in reverse. The window keeps a
// pointer to the document, so the destructor body gets rid of it while the document still exists.
struct FusedDoc
{
    FusedDoc()
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(doc.ShowLiveImage(CRefcountPtr<CPreloadImage>(new ColumnImage(8, 4)), 1));
        const std::vector<uint8_t> photo = quarnet::testing::PhotoBytes(16, 8, kPhoto);
        window = new PreviewPictureWindow(&doc);
        EXPECT_TRUE(window->SetVisualImageFromStream("photo", photo.data(), photo.size()));
        // The rectangle covers the whole 16 x 8 photo, so each pixel of the 8 x 4 thermogram lies
        // over 2 x 2 photo pixels. An alpha of 255 makes the infrared layer opaque, which the
        // dialog shows as 0 %.
        CKaloVisualLayerInfo info;
        info.m_sourceWidth = 16;
        info.m_sourceHeight = 8;
        info.m_kaloRectRight = 16;
        info.m_kaloRectBottom = 8;
        info.m_alphaLevel = 255;
        doc.SetVisualLayerInfo(info, false);
    }
    ~FusedDoc() { DestroyWindowOrDelete(window); }
    quarnet::testing::PreviewMainWindow main;
    ThermoDoc doc;
    PreviewPictureWindow* window = nullptr;
};

// The middle row of the picture as the document paints it.
std::vector<COLORREF> PaintRow(ThermoDoc& doc)
{
    // A positive height makes this a bottom-up bitmap. Reading through GetPixel hides that, and
    // the 8 x 4 size gives one pixel per thermogram value.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc.GetSafeHdc(), bitmap);
    ThermoImagePainter(&doc, 0).Paint(&dc, CRect(0, 0, 8, 4));
    std::vector<COLORREF> row;
    // The mask drops the top byte, so the values compare directly with those built by RGB().
    for (int x = 0; x < 8; ++x)
        row.push_back(dc.GetPixel(x, 1) & 0xFFFFFF);
    // The bitmap must be out of the device context before it is deleted; GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc.GetSafeHdc(), old);
    DeleteObject(bitmap);
    return row;
}

QWidget* Widget(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// The assertion leaves this helper alone, not the calling test. Pending messages are pumped after
// the last key, so the dialog has reacted before the caller looks at the result.
void Key(CWnd& dialog, int id, Qt::Key key, int times = 1)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    for (int i = 0; i < times; ++i)
        QTest::keyClick(widget, key);
    afx::PumpPending();
}

void Click(CWnd& dialog, int id)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    afx::PumpPending();
}

// Ctrl+A and Delete empty the field first, so the text replaces the old value instead of being
// added to it.
void Type(CWnd& dialog, int id, const char* text)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

CString Text(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text;
}

void SaveGallery(CWnd& window, const char* name)
{
    EXPECT_TRUE(test::SaveGalleryWindow(window, name)) << name;
}
} // namespace

// The row painted before the dialog opens is the reference for both halves: the open dialog must
// change it, and Cancel must bring back exactly the same pixels.
TEST(FusionDialog, TransparencyChangesThePictureWhileOpenAndCancelRestoresIt)
{
    FusedDoc f;
    const std::vector<COLORREF> plain = PaintRow(f.doc);
    // If column 0 were already red, the later comparison of red values could not show the photo
    // coming through.
    ASSERT_NE(plain[0], kPhoto);
    CRefcountPtr<ThermoFusionLayerProvider> provider(new ThermoFusionLayerProvider(&f.doc));
    V dialog(provider, 0);
    test::ModalScript script;
    // The steps are queued before DoModal, which does not return until the dialog is closed; the
    // lambda runs while it is open.
    script.Dialog(IDCANCEL,
                  [&](CWnd& open)
                  {
                      EXPECT_EQ(CString("0 %"), Text(open, V::IDC_TRANSPARENCY_VALUE));
                      // Page steps of the slider make the infrared picture more and more transparent.
                      Key(open, V::IDC_TRANSPARENCY, Qt::Key_PageUp, 5);
                      EXPECT_NE(CString("0 %"), Text(open, V::IDC_TRANSPARENCY_VALUE));
                      CKaloVisualLayerInfo shown;
                      ASSERT_TRUE(f.doc.GetVisualLayerInfo(shown));
                      EXPECT_LT(shown.m_alphaLevel, 255);
                      const std::vector<COLORREF> blended = PaintRow(f.doc);
                      EXPECT_NE(plain, blended) << "the photo shows through while the dialog is open";
                      // The photo has red 255, so mixing it in must raise the red of column 0.
                      EXPECT_GT(GetRValue(blended[0]), GetRValue(plain[0]));
                      // These five steps bring the total to ten, which takes the slider from 0 %
                      // to its end at 100 %.
                      Key(open, V::IDC_TRANSPARENCY, Qt::Key_PageUp, 5);
                      EXPECT_EQ(CString("100 %"), Text(open, V::IDC_TRANSPARENCY_VALUE));
                      for (COLORREF c : PaintRow(f.doc))
                          EXPECT_EQ(kPhoto, c) << "fully transparent: the photo alone";
                      SaveGallery(open, "korvalis-fusion-dialog.png");
                      Click(open, IDCANCEL);
                  });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(plain, PaintRow(f.doc)) << "Cancel puts the picture back";
    CKaloVisualLayerInfo back;
    ASSERT_TRUE(f.doc.GetVisualLayerInfo(back));
    EXPECT_EQ(255, back.m_alphaLevel);
}

TEST(FusionDialog, BandModeAndFieldsReachTheLayerAndOkKeepsThem)
{
    FusedDoc f;
    CRefcountPtr<ThermoFusionLayerProvider> provider(new ThermoFusionLayerProvider(&f.doc));
    V dialog(provider, 0);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& open)
                  {
                      EXPECT_FALSE(Widget(open, V::IDC_BAND_MIN)->isEnabled()) << "no band while blending everywhere";
                      // Inside the band 2..4 (typed the wrong way round), one alarm colour.
                      auto* mode = qobject_cast<QComboBox*>(Widget(open, V::IDC_MODE));
                      ASSERT_NE(mode, nullptr);
                      mode->setFocus();
                      // Four steps down the list lead to the mode that the layer reports below as
                      // range type 4.
                      for (int i = 0; i < 4; ++i)
                          QTest::keyClick(mode, Qt::Key_Down);
                      afx::PumpPending();
                      EXPECT_TRUE(Widget(open, V::IDC_BAND_MIN)->isEnabled());
                      Type(open, V::IDC_BAND_MIN, "4");
                      Type(open, V::IDC_BAND_MAX, "2");
                      Click(open, V::IDC_ONE_COLOR);
                      Type(open, V::IDC_SCALE, "abc"); // not a number: the scale stays
                      CKaloVisualLayerInfo shown;
                      ASSERT_TRUE(f.doc.GetVisualLayerInfo(shown));
                      EXPECT_EQ(4, shown.m_opaqueRangeType);
                      EXPECT_EQ(1, shown.m_oneKaloColor);
                      EXPECT_EQ(1.0, shown.m_extraZoom);
                      // A valid number typed after the refused one is still accepted, so the
                      // refusal does not block the field.
                      Type(open, V::IDC_SCALE, "1.5");
                      // Moving the picture right lowers the offset, as in the first case of the
                      // rotation test below: a view move of (1, 0) gives (-1, 0).
                      Click(open, V::IDC_MOVE_RIGHT);
                      EXPECT_EQ(CString("-1"), Text(open, V::IDC_OFFSET_X));
                      Click(open, IDOK);
                  });
    EXPECT_EQ(IDOK, dialog.DoModal());
    CKaloVisualLayerInfo kept;
    // Read from the document after the dialog has closed, so these are the values OK left behind.
    // The band was typed as 4 and 2 and comes back as 2 and 4.
    ASSERT_TRUE(f.doc.GetVisualLayerInfo(kept));
    EXPECT_EQ(4, kept.m_opaqueRangeType);
    EXPECT_EQ(2.0, kept.m_opaqueRangeMin) << "the band's ends are put in order";
    EXPECT_EQ(4.0, kept.m_opaqueRangeMax);
    EXPECT_EQ(1.5, kept.m_extraZoom);
    EXPECT_EQ(-1, kept.m_extraOffsetX);
}

TEST(FusionDialog, MovesFollowTheViewsRotationAndFlip)
{
    // A move to the right on the screen, for each way the view shows the image.
    struct Case
    {
        int code, x, y;
    };
    // Each row holds the view code and the expected x and y offset. Codes 4 to 7 give the opposite
    // of codes 0 to 3: code 1 yields (0, 1) and code 5 yields (0, -1).
    const Case cases[] = {{0, -1, 0}, {1, 0, 1}, {2, 1, 0}, {3, 0, -1}, {4, 1, 0}, {5, 0, -1}, {6, -1, 0}, {7, 0, 1}};
    for (const Case& c : cases)
    {
        int x = 0, y = 0;
        V::ViewMoveToOffset(c.code, 1, 0, x, y);
        EXPECT_EQ(c.x, x) << c.code;
        EXPECT_EQ(c.y, y) << c.code;
    }
}
