// The file dialog with preview, driven through the modal hook as a person would use it: the
// selection moves over files, the preview is loaded and drawn, the caller's boxes are read back.

#include "korvalis/document/FilePreviewDialog.h"

#include "afx/FileDialogPane.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "gdi/DC.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/tests/support/TestSequence.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/shell/PaletteDefaults.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QFileSystemModel>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// FLIR files carry the photos of these tests; the type is registered before the first type lookup.
const bool g_flirRegistered = []
{
    // The object is static because its address is registered and must stay valid after this
    // function returns. The initializer runs during program start, before a test or fixture does.
    static CKaloTypeFlirFFF fff;
    RegisterObject(&fff);
    return true;
}();

// Binary mode matters: where text mode translates line ends, it would change bytes of the images
// and sequences written here.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A memory device context over a 24-bit bitmap, saved as a gallery picture on request.
class Canvas
{
public:
    // Sets up a drawing surface whose pixels can be read back. The bitmap must be selected into
    // the context before anything is drawn, and the one it replaces is kept for the destructor.
    Canvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.CreateCompatibleDC(nullptr);
        m_old = SelectObject(dc.GetSafeHdc(), m_bitmap);
        // The odd colour marks untouched pixels: where a test still reads RGB(1, 2, 3) after
        // painting, nothing was drawn.
        dc.FillSolidRect(0, 0, width, height, RGB(1, 2, 3));
    }
    ~Canvas()
    {
        // The old bitmap goes back first, because a bitmap cannot be deleted properly while it is
        // selected into a device context. The context itself is a member and still exists here.
        SelectObject(dc.GetSafeHdc(), m_old);
        DeleteObject(m_bitmap);
    }
    // The mask keeps the three colour bytes, so the result compares directly with an RGB value.
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y) & 0xFFFFFF; }
    void Save(const char* name) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const COLORREF c = At(x, y);
                // The channels are repacked because the two formats order them differently: RGB(1,
                // 2, 3) is 0x030201 with red lowest, while qRgb(1, 2, 3) is 0xFF010203 with blue
                // lowest.
                image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        EXPECT_TRUE(image.save(QString(QUARNET_GALLERY_DIR) + "/" + name, "PNG"));
    }

    CDC dc;
    int width;
    int height;

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// Holds a temporary folder with one file of each kind the tests select: a thermogram, a two-frame
// sequence and a text file that is no image.
struct Files
{
    Files()
    {
        test::RegisterTestTypes(true);
        app.SetRegistryKey("Vantrel");
        // The palette defaults outlive a single test, so they are reset both here and in the
        // destructor. Otherwise the test that sets "Gray" would colour the previews of those after
        // it.
        ResetPaletteDefaults();
        EXPECT_TRUE(test::WriteGradientThermogram(thermogram, 64, 48));
        // Two frames of 12 x 8; the first is the cold one.
        std::vector<test::TestSequenceFrame> frames(2);
        // Each frame has 12 x 8 = 96 equal values, 1000 in the first and 3000 in the second.
        frames[0] = {45000.0, std::vector<uint16_t>(12 * 8, 1000)};
        frames[1] = {45000.1, std::vector<uint16_t>(12 * 8, 3000)};
        WriteBytes(sequence, test::TestSequenceFile(12, 8, frames));
        std::ofstream(text) << "no image";
    }
    ~Files() { ResetPaletteDefaults(); }

    // The root must stay the first member: the three paths below are built from it, and members
    // are initialized in declaration order.
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    std::string thermogram = root.Path() + "/roof.irsu";
    std::string sequence = root.Path() + "/walk.tsq";
    std::string text = root.Path() + "/notes.txt";
};

// Installs the modal hook and removes it on leaving the scope, even when a failed ASSERT ends the
// test early. A hook left behind would refer to locals that are gone.
struct HookScope
{
    explicit HookScope(afx::ModalHook hook) { afx::SetModalHook(std::move(hook)); }
    ~HookScope() { afx::SetModalHook(nullptr); }
};
} // namespace

// The hook stands in for the person: it moves the selection, records what the dialog shows and
// answers. The checks follow after DoModal has returned.
TEST(FilePreviewDialog, TheHookSeesBothBoxesAndPreviewsWhatTheSelectionIsOn)
{
    Files f;
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, "All|*.*||");
    dialog.EnableVisualImageOption();
    // The starting values are the opposite of what is expected, or equal where a difference is
    // expected, so the checks fail if the hook never ran or stopped early.
    struct Seen
    {
        CString box0, box1;
        bool visible0 = true, visible1 = true;
        bool thermo = false, sequence = false, text = true;
        CSize thermoSize, sequenceSize;
        COLORREF left = 0, right = 0, outside = 0;
    } seen;
    HookScope hook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            auto* d = dynamic_cast<CFilePreviewDialog*>(request.window);
            // Requests of another kind or for another window are turned down before the answer is
            // touched.
            if (request.kind != afx::ModalKind::FileDialog || !d)
                return false;
            seen.box0 = d->GetSpecialCheckText(0);
            seen.box1 = d->GetSpecialCheckText(1);
            seen.visible0 = d->IsSpecialCheckVisible(0);
            d->SelectPath(f.thermogram.c_str());
            seen.thermo = d->HasPreview();
            // Read after the thermogram is selected: the option is enabled, yet the box must stay
            // hidden because this file holds no photo.
            seen.visible1 = d->IsSpecialCheckVisible(1);
            if (ThermoPicture* p = d->GetPreviewPicture())
                seen.thermoSize = CSize(p->GetWidth(), p->GetHeight());
            Canvas canvas(320, 120);
            // The picture keeps its proportions: the width would allow a scale of 320 / 64 = 5,
            // but the height only 120 / 48 = 2.5, and the smaller one counts.
            d->PaintPreview(&canvas.dc, RECT{0, 0, 320, 120});
            canvas.Save("file-preview-dialog.png");
            // 64 x 48 in 320 x 120 is 160 x 120 in the middle: the sides are not painted.
            seen.left = canvas.At(85, 60);
            // The picture covers x from (320 - 160) / 2 = 80 up to 240, so 85 and 235 lie just
            // inside its two edges and 10 lies well outside.
            seen.right = canvas.At(235, 60);
            seen.outside = canvas.At(10, 60);
            d->SelectPath(f.sequence.c_str());
            seen.sequence = d->HasPreview();
            if (ThermoPicture* p = d->GetPreviewPicture())
                seen.sequenceSize = CSize(p->GetWidth(), p->GetHeight());
            d->SelectPath(f.text.c_str());
            seen.text = d->HasPreview();
            answer.result = IDOK;
            // The answer names the thermogram although the text file was selected last, so the
            // path read after DoModal must come from the answer and not from the selection.
            answer.paths = {f.thermogram.c_str()};
            return true;
        });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen.box0, "Open in Preview");
    EXPECT_EQ(seen.box1, "Visual Image");
    EXPECT_FALSE(seen.visible0) << "hidden until the caller shows it";
    EXPECT_FALSE(seen.visible1) << "no photo in the file";
    EXPECT_TRUE(seen.thermo);
    EXPECT_EQ(seen.thermoSize, CSize(64, 48));
    EXPECT_NE(seen.left, seen.right) << "the gradient is drawn in palette colours";
    EXPECT_EQ(seen.outside, RGB(1, 2, 3)) << "no background is painted beside the picture";
    EXPECT_TRUE(seen.sequence) << "a sequence previews its first frame";
    EXPECT_EQ(seen.sequenceSize, CSize(12, 8));
    EXPECT_FALSE(seen.text) << "a file of no known kind gives no preview";
    EXPECT_EQ(dialog.GetPathName(), CString(f.thermogram.c_str()));
    EXPECT_FALSE(dialog.IsOpenInPreviewChecked());
}

// Runs the box through three cases without opening the dialog: ticked by the caller, only shown,
// and hidden.
TEST(FilePreviewDialog, OpenInPreviewCheckedByTheCallerIsForced)
{
    struct Case
    {
        // The first two values go into SetOpenInPreview; the other four are what the dialog must
        // report, clickable being the result of a click on the box.
        bool show, check;
        bool visible, checked, forced, clickable;
    };
    const Case cases[] = {
        {true, true, true, true, true, false},
        {true, false, true, false, false, true},
        {false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        CFilePreviewDialog dialog(TRUE);
        dialog.SetOpenInPreview(c.show, c.check);
        EXPECT_EQ(dialog.IsSpecialCheckVisible(0), c.visible);
        EXPECT_EQ(dialog.IsOpenInPreviewChecked(), c.checked);
        EXPECT_EQ(dialog.IsOpenInPreviewForced(), c.forced);
        EXPECT_EQ(dialog.ClickSpecialCheck(0), c.clickable) << "a forced box cannot be unchecked";
        // The comparison works as an exclusive or: a click that is accepted flips the box, one
        // that is refused leaves it. In the second row false != true gives true, so the box is now
        // ticked; in the first, true != false gives true, so it stays ticked.
        EXPECT_EQ(dialog.IsOpenInPreviewChecked(), c.checked != c.clickable);
    }
}

// The defaults are stored before the file is selected, and the picture loaded afterwards must
// carry the palette, the range type and both limits.
TEST(FilePreviewDialog, ThePreviewTakesTheUsersPaletteDefaults)
{
    Files f;
    PaletteDefaults defaults;
    defaults.definition.SetPaletteName("Gray", nullptr);
    defaults.range_type = 3;
    defaults.custom_min = 5;
    defaults.custom_max = 50;
    SetPaletteDefaults(defaults, 1, 0);
    CFilePreviewDialog dialog(TRUE);
    dialog.SelectPath(f.thermogram.c_str());
    ThermoPicture* picture = dialog.GetPreviewPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetPalScale().GetDefinition().GetPaletteName(), "Gray");
    // The stored type 3 must arrive as the custom range; the limits 5 and 50 are checked below.
    EXPECT_EQ(picture->GetPalScale().GetRangeType(), range_custom);
    double min = 0, max = 0;
    picture->GetPalScale().GetRangeMinMax(min, max);
    EXPECT_NEAR(min, 5, 1e-9);
    EXPECT_NEAR(max, 50, 1e-9);
}

// Goes through a series of files with one dialog, so each selection also shows that nothing of the
// file before it is left over.
TEST(FilePreviewDialog, AnEmbeddedPhotoIsOfferedAndShownOnRequest)
{
    ASSERT_TRUE(g_flirRegistered);
    Files f;
    // A 4 x 3 thermogram carrying a 64 x 48 orange photo; a plain picture file beside it.
    test::FffSpec spec;
    // The photo is far larger than the 4 x 3 thermogram, so the size reported later tells which of
    // the two is shown.
    spec.photo = test::JpegOfColour(64, 48, 200, 100, 50);
    spec.photoSubtype = 5;
    spec.photoWidth = 64;
    spec.photoHeight = 48;
    const std::string withPhoto = f.root.Path() + "/with_photo.fff";
    WriteBytes(withPhoto, test::BuildFff(spec));
    const std::string picture = f.root.Path() + "/daylight.jpg";
    WriteBytes(picture, test::JpegOfColour(32, 24, 20, 160, 40));
    // JPEG is lossy and does not return the exact colour, so each channel may differ by up to 11.
    const auto near = [](COLORREF c, int r, int g, int b)
    { return std::abs(GetRValue(c) - r) < 12 && std::abs(GetGValue(c) - g) < 12 && std::abs(GetBValue(c) - b) < 12; };

    // Without the caller's consent the box stays hidden even for a file with a photo.
    {
        CFilePreviewDialog plain(TRUE);
        plain.SelectPath(withPhoto.c_str());
        EXPECT_FALSE(plain.IsSpecialCheckVisible(1));
        EXPECT_NE(plain.GetPreviewPicture(), nullptr);
    }

    CFilePreviewDialog dialog(TRUE);
    dialog.EnableVisualImageOption();
    dialog.SelectPath(withPhoto.c_str());
    EXPECT_TRUE(dialog.IsSpecialCheckVisible(1));
    ASSERT_NE(dialog.GetPreviewPicture(), nullptr) << "the thermogram comes first";
    EXPECT_TRUE(dialog.GetVisualImage().IsEmpty());

    // The count so far is kept because earlier selections may have raised it; the click only has
    // to raise it further.
    const int invalidated = dialog.GetInvalidateCount();
    ASSERT_TRUE(dialog.ClickSpecialCheck(1));
    EXPECT_TRUE(dialog.IsVisualImageRequested());
    EXPECT_GT(dialog.GetInvalidateCount(), invalidated);
    // The photo takes the place of the thermogram: while it is shown there is no preview picture,
    // and before the click there was no visual image.
    EXPECT_EQ(dialog.GetPreviewPicture(), nullptr);
    ASSERT_FALSE(dialog.GetVisualImage().IsEmpty());
    EXPECT_EQ(dialog.GetVisualImage().GetWidth(), 64);
    EXPECT_EQ(dialog.GetVisualImage().GetHeight(), 48);
    Canvas canvas(320, 120);
    dialog.PaintPreview(&canvas.dc, RECT{0, 0, 320, 120});
    canvas.Save("file-preview-dialog-photo.png");
    // The 64 x 48 photo is scaled to 160 x 120 like the thermogram and covers x from 80 to 240, so
    // (160, 60) is its middle and x = 10 is beside it.
    EXPECT_TRUE(near(canvas.At(160, 60), 200, 100, 50)) << std::hex << canvas.At(160, 60);
    EXPECT_EQ(canvas.At(10, 60), RGB(1, 2, 3)) << "no background is painted beside the photo";

    // A sequence still previews its first frame; a picture file offers no box but is shown.
    dialog.SelectPath(f.sequence.c_str());
    // The visual image is still requested from the click above, but the sequence has no photo, so
    // its frame must be shown instead.
    EXPECT_NE(dialog.GetPreviewPicture(), nullptr);
    EXPECT_FALSE(dialog.IsSpecialCheckVisible(1));
    dialog.SelectPath(picture.c_str());
    EXPECT_FALSE(dialog.IsSpecialCheckVisible(1));
    EXPECT_TRUE(dialog.HasPreview());
    // The width 32 belongs to this picture file; 64 would mean that the earlier photo is still
    // held.
    EXPECT_EQ(dialog.GetVisualImage().GetWidth(), 32);
    // A cut picture gives no preview and the previous one is gone.
    std::vector<uint8_t> cut = test::JpegOfColour(32, 24, 20, 160, 40);
    // Keeping a third of the bytes leaves a file that starts like a picture but ends in the middle
    // of its data.
    cut.resize(cut.size() / 3);
    const std::string broken = f.root.Path() + "/broken.jpg";
    WriteBytes(broken, cut);
    dialog.SelectPath(broken.c_str());
    EXPECT_FALSE(dialog.HasPreview());
    EXPECT_TRUE(dialog.GetVisualImage().IsEmpty());
    // A thermogram without photo falls back to its infrared preview.
    dialog.SelectPath(f.thermogram.c_str());
    EXPECT_NE(dialog.GetPreviewPicture(), nullptr);
    EXPECT_TRUE(dialog.GetVisualImage().IsEmpty());
}

// The dialog a person sees: Qt's file dialog with the pane beside its list. Moving to a
// thermogram shows its picture there, and "Open in Preview" is a box the person can tick.
TEST(FilePreviewDialog, ThePersonsDialogShowsThePreviewAndTheBoxes)
{
    Files f;
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "All|*.*||");
    dialog.SetOpenInPreview(true, false);
    QFileDialog qt(nullptr, QString(), QString::fromStdString(std::filesystem::path(f.thermogram).parent_path()));
    // The native dialog has no Qt child widgets, so neither the pane nor the list searched below
    // could work with it. The option has to be set before the dialog is shown.
    qt.setOption(QFileDialog::DontUseNativeDialog);
    QWidget* pane = afx::detail::AttachFileDialogPane(qt, dialog);
    ASSERT_NE(pane, nullptr);
    qt.show();
    auto* preview = pane->findChild<QLabel*>(QStringLiteral("filePreview"));
    ASSERT_NE(preview, nullptr);
    // Counts the distinct colours at every fifth pixel in both directions. No pixmap gives 0 and a
    // plain area gives 1, so a count above 10 can only come from a drawn picture.
    const auto colours = [preview]
    {
        const QImage image = preview->pixmap().toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); y += 5)
            for (int x = 0; x < image.width(); x += 5)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    EXPECT_LE(colours(), 1u) << "nothing chosen yet";

    // The person clicks the file in the dialog's list once the folder is listed (in the background).
    auto* list = qt.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(files, nullptr);
    const QString path = QString::fromStdString(f.thermogram);
    // Waits up to five seconds for the file to appear in the model and stops the test if it does
    // not, as an invalid index could select nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->index(path).isValid(); }, 5000));
    // Making the row current is what moves the selection; the events are then processed so that
    // the dialog and the pane can follow.
    list->setCurrentIndex(files->index(path));
    QApplication::processEvents();
    EXPECT_EQ(dialog.GetCurrentPath(), CString(f.thermogram.c_str()));
    EXPECT_GT(colours(), 10u) << "the thermogram in palette colours";

    const auto boxes = pane->findChildren<QCheckBox*>();
    // Both boxes exist even when one is not offered, and their order matches the dialog's check
    // numbers 0 and 1.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("Open in Preview"));
    // isHidden tells whether the box itself was hidden, whatever the state of the widgets around
    // it.
    EXPECT_FALSE(boxes[0]->isHidden());
    EXPECT_TRUE(boxes[1]->isHidden()) << "the visual-image box is not offered here";
    // The click goes to the Qt box, and the dialog object must then report the same state as the
    // widget.
    boxes[0]->click();
    EXPECT_TRUE(dialog.IsOpenInPreviewChecked());
    EXPECT_TRUE(boxes[0]->isChecked());
}
