// Making a super frame through Qt input: images opened slot by slot with their ranges, the
// combined range and its colour, the refusals in their order, the reference after a slot is
// closed, and Save writing a file that loads back as a super frame (or staying open when it
// cannot).
#include "korvalis/document/SuperFrameCreateDialog.h"

#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/RefCount.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;
using D = CSuperFrameDialog;

namespace
{
// A universal thermogram file of the camera, width x height, whose camera range is [lo, hi] (current
// unit); without a range when lo > hi.
std::string WriteImage(const test::TempDir& dir, const std::string& name, double lo, double hi, int width = 16,
                       int height = 12, ECameraId camera = kCameraAny)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = camera;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    // The range fields and their presence bit are set together or not at all. A call with lo 1 and
    // hi 0 therefore writes a file that states no camera range.
    if (lo <= hi)
    {
        t->m_fullMin = lo;
        t->m_fullMax = hi;
        t->m_presence |= CThermo::pfFullRange;
    }
    std::vector<double> values(static_cast<size_t>(width) * height);
    // A ramp that starts at lo and stops short of hi: with 0 to 100 over 16 x 12 = 192 pixels the
    // last value is 100 * 191 / 192, about 99.48. A range shown as 0 to 100 thus comes from the
    // range fields and not from the pixels. Without a range every pixel is 20.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = lo <= hi ? lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(values.size()) : 20.0;
    const std::string path = dir.File(name);
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_TRUE(GetKaloTypeDrastic().Save(t, path.c_str(), values.data())) << name;
    return path;
}

// What a dialog test needs, made as its first local so that it outlives the dialog declared after
// it. A test writes its images into dir, queues the answers in script and calls DoModal; the
// queued lambda then works the dialog from inside its modal loop. The members go in reverse order,
// the script first and the folders last.
struct Fixture
{
    Fixture()
    {
        // The members are already built when this body runs, so the types are registered with the
        // root folder and the application in place.
        test::RegisterTestTypes(true);
        InstallBasaltIntoWindowLayer();
    }
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    CWinApp app{"Korvalis"};
    test::ModalScript script;
};

// Clicks the slot's Open/Close button, answering its file dialog with the path (none: Cancel).
void ClickSlot(CWnd& dialog, int slot)
{
    // The same button opens an empty slot and closes a filled one. Only opening takes a file
    // answer from the script, so the queued answers must follow the order of the opening clicks,
    // whatever the slot numbers are.
    test::ClickDialogItem(dialog, D::kSlotButtons[slot]);
}

CString Range(double lo, double hi)
{
    // Both limits go through T2SU, so the tests state ranges as numbers and do not spell out the
    // formatted text.
    return "(" + T2SU(nullptr, lo, -1, 1) + " - " + T2SU(nullptr, hi, -1, 1) + ")";
}

QColor StatusColour(CWnd& dialog)
{
    auto* label = qobject_cast<QLabel*>(test::DialogItemWidget(dialog, D::kStatus));
    EXPECT_NE(nullptr, label);
    // A function with a result cannot use ASSERT, so it returns an invalid colour, which equals
    // none of the expected ones.
    if (!label)
        return {};
    // Rendering the label first brings its palette up to date, in case the colour is only settled
    // when it is painted.
    label->grab();
    return label->palette().color(QPalette::WindowText);
}

QColor ButtonTextColour()
{
    // COLORREF keeps red in the lowest byte, unlike Qt's packed colours, so the parts are taken
    // out one by one.
    const COLORREF c = GetSysColor(COLOR_BTNTEXT);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

std::vector<CString> MessageTexts(const test::ModalScript& script)
{
    // The script records dialogs and file dialogs as well; keeping only message boxes, in the
    // order shown, lets a test check which refusal came when.
    std::vector<CString> texts;
    for (const afx::ModalRequest& request : script.Requests())
        if (request.kind == afx::ModalKind::MessageBox)
            texts.push_back(request.text);
    return texts;
}
} // namespace

TEST(SuperFrameMerge, TouchingAndNestedRangesJoinAndUpsideDownOnesAreLeftOut)
{
    using R = SuperFrameRange;
    struct Case
    {
        const char* name;
        std::vector<R> ranges;
        std::vector<R> merged;
    };
    // The input need not be sorted, while the result is ascending. In the chain, 0-150 and 140-310
    // overlap and give 0-310, which 300-400 extends to 0-400. Equal ends are enough to join, as
    // 100 is in "touching". An upside-down range such as 300-200 is dropped, not turned round, and
    // a single point stays a range of its own unless another one reaches it.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one", {{0, 100}}, {{0, 100}}},
        {"touching", {{100, 500}, {0, 100}}, {{0, 500}}},
        {"a gap", {{0, 100}, {120, 500}}, {{0, 100}, {120, 500}}},
        {"nested", {{0, 500}, {100, 200}}, {{0, 500}}},
        {"overlapping chain", {{300, 400}, {0, 150}, {140, 310}}, {{0, 400}}},
        {"upside down left out", {{0, 100}, {300, 200}}, {{0, 100}}},
        {"a point touching", {{0, 100}, {100, 100}, {200, 200}}, {{0, 100}, {200, 200}}},
        {"three apart", {{-20, -10}, {50, 60}, {0, 10}}, {{-20, -10}, {0, 10}, {50, 60}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.merged, MergeSuperFrameRanges(c.ranges)) << c.name;
}

TEST(SuperFrameCreateDialog, TouchingRangesEnableSaveAndTheSavedFileLoadsAsASuperFrame)
{
    Fixture f;
    const std::string low = WriteImage(f.dir, "low.irsu", 0, 100);
    const std::string high = WriteImage(f.dir, "high.irsu", 100, 500);
    // Named without an extension on purpose: the file is looked for below as "combined.irsf", so
    // the save has to add it.
    const std::string saved = f.dir.File("combined");
    CSuperFrameDialog dialog;
    // The script's own answer is IDCANCEL, so the IDOK expected from DoModal can only come from
    // Save closing the dialog.
    f.script.Dialog(IDCANCEL,
                    [&](CWnd& d)
                    {
                        CString caption;
                        d.GetWindowText(caption);
                        EXPECT_EQ(CString("Super Frame"), caption);
                        EXPECT_EQ(CString("No images selected"), test::DialogItemText(d, D::kStatus));
                        EXPECT_EQ(QColor(128, 0, 0), StatusColour(d)) << "not continuous while empty";
                        EXPECT_FALSE(test::DialogItemEnabled(d, D::kSave));
                        for (int slot = 0; slot < D::kSlotCount; ++slot)
                        {
                            EXPECT_EQ(CString("Open"), test::DialogItemText(d, D::kSlotButtons[slot]));
                            EXPECT_TRUE(test::DialogItemVisible(d, D::kPictureFrames[slot]));
                        }

                        ClickSlot(d, 0);
                        EXPECT_EQ(CString("Close"), test::DialogItemText(d, D::kSlotButtons[0]));
                        EXPECT_FALSE(test::DialogItemVisible(d, D::kPictureFrames[0])) << "the picture is painted";
                        // Three lines parted by CR LF: the file name without its folder, the size
                        // and the image's camera range.
                        EXPECT_EQ(CString("low.irsu\r\n16x12\r\n") + Range(0, 100),
                                  test::DialogItemText(d, D::kSlotInfos[0]));
                        EXPECT_EQ(CString("Combined range: ") + Range(0, 100), test::DialogItemText(d, D::kStatus));
                        EXPECT_TRUE(test::DialogItemEnabled(d, D::kSave)) << "one image is one range";

                        ClickSlot(d, 1);
                        // 0-100 and 100-500 share only the limit 100, and that already makes them
                        // one range.
                        EXPECT_EQ(CString("Combined range: ") + Range(0, 500), test::DialogItemText(d, D::kStatus));
                        EXPECT_EQ(ButtonTextColour(), StatusColour(d));
                        EXPECT_TRUE(test::DialogItemEnabled(d, D::kSave));
                        EXPECT_TRUE(dialog.IsContinuous());
                        EXPECT_TRUE(test::SaveDialogGallery(d, "dialog_super_frame.png"));

                        test::ClickDialogItem(d, D::kSave);
                    });
    // Queued after the dialog but used from within it: the first two answer the clicks on slots 0
    // and 1, the third is the name given to Save.
    f.script.FileDialog({CString(low.c_str())})
        .FileDialog({CString(high.c_str())})
        .FileDialog({CString(saved.c_str())});
    EXPECT_EQ(IDOK, dialog.DoModal());

    // The open dialogs: infrared images, "Open in Preview" hidden; the save dialog: the super
    // frame's own filter, proposed beside the first image under its name.
    const auto& requests = f.script.Requests();
    // The requests also hold the super frame dialog itself, so the file dialogs are picked out
    // before they are counted: two to open, one to save.
    std::vector<afx::ModalRequest> files;
    for (const afx::ModalRequest& r : requests)
        if (r.kind == afx::ModalKind::FileDialog)
            files.push_back(r);
    ASSERT_EQ(3u, files.size());
    EXPECT_TRUE(files[0].openFile);
    EXPECT_NE(-1, files[0].filter.Find("*.irsu")) << files[0].filter.GetString();
    EXPECT_TRUE((files[0].flags & OFN_PATHMUSTEXIST) && (files[0].flags & OFN_HIDEREADONLY));
    EXPECT_FALSE(files[2].openFile);
    EXPECT_EQ(CString("SuperFrame (*.irsf)|*.irsf||"), files[2].filter);
    // The proposal is the first image's path without its extension, "low" for "low.irsu"; the
    // filter supplies the new one.
    EXPECT_EQ(CString((f.dir.Path() + "/low").c_str()), files[2].initialPath);
    EXPECT_TRUE((files[2].flags & OFN_OVERWRITEPROMPT) && (files[2].flags & OFN_HIDEREADONLY));
    EXPECT_EQ(nullptr, dialog.GetReferencePicture()) << "closing the dialog releases the pictures";

    // Reads the file back through the general loader, which has to recognise the type by itself.
    // The range must be the union of both images, 0 to 500, at the size of a single one.
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    CString error;
    ASSERT_TRUE(CKalo::Load(loaded, CString((saved + ".irsf").c_str()), CKalo::lfPixels, &error, nullptr)) << error;
    EXPECT_EQ(kTypeSuperFrame, loaded->m_typeId);
    EXPECT_EQ(16, loaded->m_width);
    EXPECT_NEAR(0, loaded->m_fullMin, 1e-6);
    EXPECT_NEAR(500, loaded->m_fullMax, 1e-6);
}

TEST(SuperFrameCreateDialog, AGapIsShownInDarkRedAndKeepsSaveOff)
{
    Fixture f;
    const std::string low = WriteImage(f.dir, "low.irsu", 0, 100);
    const std::string high = WriteImage(f.dir, "high.irsu", 120, 500);
    CSuperFrameDialog dialog;
    f.script.Dialog(IDCANCEL,
                    [&](CWnd& d)
                    {
                        // The upper image is opened first, and yet the status names 0-100 before
                        // 120-500: the ranges are listed by value and not in the order of opening.
                        ClickSlot(d, 3);
                        ClickSlot(d, 0);
                        EXPECT_EQ(CString("Combined range is not continuous: ") + Range(0, 100) + ", " +
                                      Range(120, 500),
                                  test::DialogItemText(d, D::kStatus));
                        EXPECT_EQ(QColor(128, 0, 0), StatusColour(d));
                        EXPECT_FALSE(test::DialogItemEnabled(d, D::kSave));
                        EXPECT_FALSE(dialog.IsContinuous());
                        // Closing the gap's upper image leaves one continuous range.
                        ClickSlot(d, 3);
                        EXPECT_EQ(CString("Open"), test::DialogItemText(d, D::kSlotButtons[3]));
                        EXPECT_EQ(CString(), test::DialogItemText(d, D::kSlotInfos[3]));
                        EXPECT_TRUE(test::DialogItemVisible(d, D::kPictureFrames[3]));
                        EXPECT_EQ(ButtonTextColour(), StatusColour(d));
                        EXPECT_TRUE(test::DialogItemEnabled(d, D::kSave));
                    });
    f.script.FileDialog({CString(high.c_str())}).FileDialog({CString(low.c_str())});
    // Save was enabled again but not clicked, so the dialog ends with the script's answer.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST(SuperFrameCreateDialog, ImagesThatDoNotFitAreRefusedInOrderAndTheReferenceMovesOnWhenClosed)
{
    Fixture f;
    const std::string first = WriteImage(f.dir, "first.irsu", 0, 100);
    const std::string second = WriteImage(f.dir, "second.irsu", 100, 200);
    const std::string third = WriteImage(f.dir, "third.irsu", 200, 300);
    // Other dimensions and another camera: the size is told.
    const std::string smaller = WriteImage(f.dir, "smaller.irsu", 0, 100, 8, 6, test::kLinearCameraId);
    const std::string otherCamera = WriteImage(f.dir, "camera.irsu", 0, 100, 16, 12, test::kLinearCameraId);
    // The extension fits the filter but the content is no image, so it is the loading that fails
    // and not the choice of file.
    const std::string garbage = f.dir.File("garbage.irsu");
    std::ofstream(garbage) << "not an image";
    // A super frame holds no raw pixels of its own.
    std::string superFrame = f.dir.File("made.irsf");
    {
        // Built from the first two images and written to disk, so that the dialog meets it as an
        // ordinary file chosen by the user.
        CRefcountPtr<CThermo> a = CThermo::Create(), b = CThermo::Create(), made = CThermo::Create();
        CString error;
        ASSERT_TRUE(CKalo::Load(a, first.c_str(), CKalo::lfPixels, &error, nullptr)) << error;
        ASSERT_TRUE(CKalo::Load(b, second.c_str(), CKalo::lfPixels, &error, nullptr)) << error;
        CKaloTypeSuperFrame type;
        ASSERT_TRUE(type.LoadFromKaloImages(made, {a, b})) << type.GetLastError();
        ASSERT_TRUE(CKalo::Save(made, superFrame.c_str(), nullptr, &error)) << error;
    }

    CSuperFrameDialog dialog;
    f.script.Dialog(IDCANCEL,
                    [&](CWnd& d)
                    {
                        // Slot 1 is filled while slot 0 is still empty: the reference is the image
                        // opened first, not the one in the lowest slot.
                        ClickSlot(d, 1); // first: the reference
                        ASSERT_NE(nullptr, dialog.GetSlotPicture(1));
                        EXPECT_EQ(dialog.GetSlotPicture(1), dialog.GetReferencePicture());
                        // Each attempt leaves slot 0 empty, so the next click on the same button
                        // opens a file dialog again instead of closing something.
                        for (int i = 0; i < 5; ++i) // smaller, camera, super frame, garbage, cancelled
                        {
                            ClickSlot(d, 0);
                            EXPECT_EQ(nullptr, dialog.GetSlotPicture(0)) << i;
                            EXPECT_EQ(CString("Open"), test::DialogItemText(d, D::kSlotButtons[0])) << i;
                        }
                        // Slot 3 is filled before slot 2, so that slot order and opening order
                        // differ when the reference is closed. The ranges 0-100, 200-300 and
                        // 100-200 join to 0-300.
                        ClickSlot(d, 3); // third
                        ClickSlot(d, 2); // second
                        EXPECT_EQ(CString("Combined range: ") + Range(0, 300), test::DialogItemText(d, D::kStatus));
                        // Closing the reference: the first filled slot in slot order takes over.
                        ClickSlot(d, 1);
                        EXPECT_EQ(nullptr, dialog.GetSlotPicture(1));
                        EXPECT_EQ(dialog.GetSlotPicture(2), dialog.GetReferencePicture());
                        // Without 0-100 the rest is 100-200 and 200-300, one range from 100 to
                        // 300.
                        EXPECT_EQ(CString("Combined range: ") + Range(100, 300), test::DialogItemText(d, D::kStatus));
                        ClickSlot(d, 2);
                        EXPECT_EQ(dialog.GetSlotPicture(3), dialog.GetReferencePicture());
                        ClickSlot(d, 3);
                        EXPECT_EQ(nullptr, dialog.GetReferencePicture());
                        EXPECT_EQ(CString("No images selected"), test::DialogItemText(d, D::kStatus));
                        EXPECT_FALSE(test::DialogItemEnabled(d, D::kSave));
                    });
    // Each refused image is followed by the answer to its message box. The garbage file and the
    // cancelled choice have none, and the closing clicks at the end take nothing from the script.
    f.script.FileDialog({CString(first.c_str())})
        .FileDialog({CString(smaller.c_str())})
        .MessageBox(IDOK)
        .FileDialog({CString(otherCamera.c_str())})
        .MessageBox(IDOK)
        .FileDialog({CString(superFrame.c_str())})
        .MessageBox(IDOK)
        .FileDialog({CString(garbage.c_str())})
        .FileDialog({})
        .FileDialog({CString(third.c_str())})
        .FileDialog({CString(second.c_str())});
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    const std::vector<CString> messages = MessageTexts(f.script);
    ASSERT_EQ(3u, messages.size()) << "an unreadable file and a cancelled choice say nothing";
    EXPECT_EQ(CString("Image dimensions should be equal to the other images in the frame."), messages[0]);
    EXPECT_EQ(CString("Image camera id and file type should be equal to the other images in the frame."), messages[1]);
    EXPECT_EQ(CString("This image cannot be used in a super frame."), messages[2]);
    for (const afx::ModalRequest& r : f.script.Requests())
    {
        if (r.kind == afx::ModalKind::MessageBox)
        {
            EXPECT_TRUE(r.type & MB_ICONWARNING);
        }
    }
}

TEST(SuperFrameCreateDialog, AFailedCombinationOrSaveLeavesTheDialogOpenWithItsSlots)
{
    Fixture f;
    // Images without a camera range cannot be combined, though their ranges (none) do not part.
    const std::string plainA = WriteImage(f.dir, "plain_a.irsu", 1, 0);
    const std::string plainB = WriteImage(f.dir, "plain_b.irsu", 1, 0);
    const std::string low = WriteImage(f.dir, "low.irsu", 0, 100);
    // The folders in this path are never created, so the file cannot be written.
    const std::string unwritable = f.dir.File("no/such/folder/result.irsf");
    CSuperFrameDialog dialog;
    f.script.Dialog(IDCANCEL,
                    [&](CWnd& d)
                    {
                        ClickSlot(d, 0);
                        ClickSlot(d, 1);
                        // With no ranges there is no gap to report, so Save is enabled and the
                        // failure appears only when the images are combined.
                        ASSERT_TRUE(test::DialogItemEnabled(d, D::kSave));
                        // The combination fails before a file name is asked for: the script has a
                        // message box here and no file dialog.
                        test::ClickDialogItem(d, D::kSave); // not created
                        EXPECT_NE(nullptr, dialog.GetSlotPicture(1));
                        ClickSlot(d, 1);
                        // Slot 0 is emptied by this click and filled with the low image by the
                        // next one, so the same line twice does two different things.
                        ClickSlot(d, 0);
                        ClickSlot(d, 0);                    // low alone
                        // Cancelling the file dialog shows no message and keeps the slot, so Save
                        // can be clicked again at once.
                        test::ClickDialogItem(d, D::kSave); // save cancelled
                        test::ClickDialogItem(d, D::kSave); // cannot be written
                        EXPECT_NE(nullptr, dialog.GetSlotPicture(0));
                        EXPECT_TRUE(d.IsWindowVisible());
                    });
    // In the order of the clicks: two images and the failed combination, then the low image, the
    // cancelled save, and the save that fails with its own message.
    f.script.FileDialog({CString(plainA.c_str())})
        .FileDialog({CString(plainB.c_str())})
        .MessageBox(IDOK)
        .FileDialog({CString(low.c_str())})
        .FileDialog({})
        .FileDialog({CString(unwritable.c_str())})
        .MessageBox(IDOK);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    const std::vector<CString> messages = MessageTexts(f.script);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(CString("Super frame image was not created."), messages[0]);
    // The text comes from the failed save and is not fixed here; it only has to say something.
    EXPECT_FALSE(messages[1].IsEmpty());
    const auto& requests = f.script.Requests();
    // The last request on record must be that error box, so nothing more was asked after the
    // failed save.
    EXPECT_TRUE(requests.back().type & MB_ICONERROR) << "the save's own error";
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}
