// Ordinary pictures as thermograms: raw values from colours, the size limit, the pseudo-scale,
// the prompt for temperatures and its per-file answers (on the main thread only), recognition,
// and the table cache of the linear mapping.
#include "afx/Dialog.h"
#include "afx/WinApp.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/types/DialogGray2Temp.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeVEGray.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/ModalScript.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{

// A 24-bit bottom-up BMP of one colour, with the pixel at (0, 0) in another when given.
std::vector<uint8_t> Bmp(int width, int height, BYTE r, BYTE g, BYTE b, int cornerGray = -1)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    test::ByteBuilder out;
    out.Chars("BM").U32LE(54 + rowBytes * height).U32LE(0).U32LE(54);
    out.U32LE(40).I32LE(width).I32LE(height).U16LE(1).U16LE(24).U32LE(0).U32LE(rowBytes * height);
    out.I32LE(2835).I32LE(2835).U32LE(0).U32LE(0);
    for (int y = height - 1; y >= 0; --y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (x == 0 && y == 0 && cornerGray >= 0)
                out.U8(BYTE(cornerGray)).U8(BYTE(cornerGray)).U8(BYTE(cornerGray));
            else
                out.U8(b).U8(g).U8(r);
        }
        for (int p = width * 3; p < rowBytes; ++p)
            out.U8(0);
    }
    return out.Bytes();
}

class GrayScaleTest : public testing::Test
{
protected:
    void SetUp() override { CKaloTypeVEGray::m_bEnableFakeTemperature = 0; }
    void TearDown() override { CKaloTypeVEGray::m_bEnableFakeTemperature = 0; }

    CKaloTypeVEGray& Type() { return *dynamic_cast<CKaloTypeVEGray*>(CKalo::GetType(kTypeGrayScale)); }
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name)
    {
        test::ByteBuilder b;
        b.Raw(bytes);
        const std::string path = m_dir.Path() + "/" + name;
        b.WriteFile(path);
        // Small pictures are seeds of the grey-scale reader's fuzz target; large ones add only time.
        if (bytes.size() <= 16384)
            test::SaveFuzzSeed("libs/kalo/fuzz/corpus/grey_picture", name, bytes);
        return path;
    }
    bool Load(CThermo* t, const std::string& path)
    {
        return Type().Load(t, CString(path.c_str()), CKalo::lfPixels) != FALSE;
    }

    test::TempDir m_dir;
};

TEST_F(GrayScaleTest, ColoursBecomeRawValuesOnThePseudoScale)
{
    auto t = CThermo::Create();
    CString error;
    // A large picture is reduced to 480 x 480 (factor 0.48), found by content under its own name.
    ASSERT_TRUE(
        CKalo::Load(t, Write(Bmp(1000, 1000, 255, 255, 255), "white.bmp").c_str(), CKalo::lfPixels, &error, nullptr))
        << error.GetString();
    EXPECT_EQ(t->m_typeId, kTypeGrayScale);
    EXPECT_EQ(t->m_cameraId, kCameraGrayScale);
    ASSERT_EQ(t->m_width, 480);
    ASSERT_EQ(t->m_height, 480);
    EXPECT_EQ(t->m_raw[0], 49024);
    EXPECT_EQ(t->m_raw[480 * 480 - 1], 49024);
    EXPECT_EQ(t->m_rawMin, 49024);
    EXPECT_EQ(t->m_rawMax, 49024);
    EXPECT_STREQ(t->m_unit, "L");
    EXPECT_DOUBLE_EQ(t->m_fullMin, 1000);
    EXPECT_DOUBLE_EQ(t->m_fullMax, 8000);
    EXPECT_FALSE(t->m_valueFlags & CThermo::vfTemperatureMetric);
    EXPECT_TRUE(t->m_presence & CThermo::pfDateTime);
    EXPECT_GT(t->m_dateTime, 0);
    // One colour: the raw span is taken as 1, so the mapping stays finite.
    const double raw = 49025;
    EXPECT_DOUBLE_EQ(Type().GetSignalToTemperature(t)(t, &raw), 8000);

    // 640 x 360 is exactly the limit and keeps its size; pure red is 16384 + 10880; black is 16384.
    ASSERT_TRUE(Load(t, Write(Bmp(640, 360, 255, 0, 0, 0), "red.bmp")));
    EXPECT_EQ(t->m_width, 640);
    EXPECT_EQ(t->m_height, 360);
    EXPECT_EQ(t->m_raw[1], 27264);
    EXPECT_EQ(t->m_raw[0], 16384);
    std::vector<double> temperatures(2);
    const RECT firstTwo{0, 0, 2, 1};
    Type().RawToTemperature(t, temperatures.data(), 2, &firstTwo);
    EXPECT_DOUBLE_EQ(temperatures[0], 1000);
    EXPECT_DOUBLE_EQ(temperatures[1], 8000);
    const double mid = 4500;
    EXPECT_DOUBLE_EQ(Type().GetTemperatureToSignal(t)(t, &mid), (16384 + 27264) / 2.0);
}

TEST_F(GrayScaleTest, RecognitionAndCatalogueAnswers)
{
    const std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0}, tiffLE{'I', 'I', 42, 0}, tiffBE{'M', 'M', 0, 42};
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* name;
        int mode;
        ECameraId camera;
    };
    const Case cases[] = {{jpeg, "photo.gs", 0, kCameraGrayScale}, {jpeg, "photo.GS", 0, kCameraGrayScale},
                          {jpeg, "photo.jpg", 0, kNoCamera},       {jpeg, "photo.jpg", 1, kCameraGrayScale},
                          {tiffLE, "a.tif", 1, kCameraGrayScale},  {tiffBE, "b.tif", 1, kNoCamera}};
    for (const Case& c : cases)
    {
        CFile file;
        ASSERT_TRUE(file.Open(Write(c.bytes, c.name).c_str(), CFile::modeRead));
        EXPECT_EQ(Type().IsThermoPicture(file, c.mode), c.camera) << c.name << " mode " << c.mode;
    }
    CString list, def;
    Type().GetExtensions(nullptr, &list, &def);
    EXPECT_STREQ(list.GetString(), "bmp;jpg;jpeg;tif;tiff");
    EXPECT_STREQ(def.GetString(), "irsu");
    EXPECT_EQ(Type().GetOrderKey(), 1000);
    EXPECT_EQ(CKaloCameraGrayScale().GetOrderKey(), 1000);
    auto t = CThermo::Create();
    CFile file;
    ASSERT_TRUE(file.Open(Write(jpeg, "open.jpg").c_str(), CFile::modeRead));
    EXPECT_FALSE(Type().Load(t, file, CKalo::lfPixels));
    EXPECT_FALSE(Type().GetLastError().IsEmpty());
    EXPECT_FALSE(Load(t, Write(jpeg, "broken.jpg"))) << "a damaged picture";
    EXPECT_FALSE(Type().GetLastError().IsEmpty());
}

TEST_F(GrayScaleTest, PromptAnswersAreRememberedPerFile)
{
    CWinApp app("kalogray");
    CKaloTypeVEGray::m_bEnableFakeTemperature = 1;
    const std::string first = Write(Bmp(4, 2, 255, 255, 255, 0), "first.bmp");
    const std::string second = Write(Bmp(4, 2, 10, 10, 10), "second.bmp");
    bool okWhenTooClose = true, okWhenValid = false;
    test::ModalScript script;
    // Two numbers less than a degree apart leave OK disabled and refused; then a valid range.
    script
        .Dialog(IDOK,
                [&](CWnd& dlg)
                {
                    dlg.SetDlgItemText(CDialogGray2Temp::IDC_LOW, "20");
                    dlg.SetDlgItemText(CDialogGray2Temp::IDC_HIGH, "20.5");
                    okWhenTooClose = dlg.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
                })
        .Dialog(IDOK,
                [&](CWnd& dlg)
                {
                    dlg.SetDlgItemText(CDialogGray2Temp::IDC_HIGH, "30");
                    okWhenValid = dlg.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
                })
        .Dialog(IDCANCEL);
    auto t = CThermo::Create();
    ASSERT_TRUE(Load(t, first));
    EXPECT_FALSE(okWhenTooClose);
    EXPECT_TRUE(okWhenValid);
    EXPECT_FLOAT_EQ(t->m_A[0], 20);
    EXPECT_FLOAT_EQ(t->m_A[1], 30);
    EXPECT_DOUBLE_EQ(t->m_fullMin, 20);
    EXPECT_DOUBLE_EQ(t->m_fullMax, 30);
    EXPECT_TRUE(t->m_valueFlags & CThermo::vfTemperatureMetric);
    EXPECT_STRNE(t->m_unit, "L");
    std::vector<double> corner(1);
    const RECT origin{0, 0, 1, 1};
    Type().RawToTemperature(t, corner.data(), 1, &origin);
    EXPECT_DOUBLE_EQ(corner[0], 20) << "the darkest pixel";

    // Cancel remembers "no temperatures" for that file.
    ASSERT_TRUE(Load(t, second));
    EXPECT_STREQ(t->m_unit, "L");
    double low = 0, high = 0;
    ASSERT_TRUE(Type().GetCachedMapping(CString(second.c_str()), &low, &high));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 0);
    // Later loads of both files ask nothing (an unscripted prompt would fail the test); the
    // cache ignores the case of the path.
    ASSERT_TRUE(Load(t, second));
    std::string upper = first;
    upper.replace(upper.size() - 9, 9, "FIRST.bmp");
    ASSERT_TRUE(Type().GetCachedMapping(CString(upper.c_str()), &low, &high));
    EXPECT_EQ(high, 30);
    ASSERT_TRUE(Load(t, first));
    EXPECT_FLOAT_EQ(t->m_A[1], 30);
    EXPECT_EQ(script.Requests().size(), 3u);
}

TEST_F(GrayScaleTest, OtherThreadsUseRememberedAnswersButNeverPrompt)
{
    CWinApp app("kalogray");
    CKaloTypeVEGray::m_bEnableFakeTemperature = 1;
    const std::string known = Write(Bmp(4, 2, 200, 200, 200, 0), "known.bmp");
    const std::string fresh = Write(Bmp(4, 2, 200, 200, 200), "fresh.bmp");
    test::ModalScript script; // one answer, on the main thread; any other prompt fails the test
    script.Dialog(IDOK,
                  [](CWnd& dlg)
                  {
                      dlg.SetDlgItemText(CDialogGray2Temp::IDC_LOW, "10");
                      dlg.SetDlgItemText(CDialogGray2Temp::IDC_HIGH, "30");
                  });
    auto t = CThermo::Create();
    ASSERT_TRUE(Load(t, known));

    // Loads on several threads at once: the remembered answer for one file, the pseudo-scale for
    // the other, which stays unanswered.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&, i]
            {
                for (int n = 0; n < 5; ++n)
                {
                    auto k = CThermo::Create();
                    auto f = CThermo::Create();
                    if (!Load(k, known) || k->m_A[1] != 30 || !Load(f, fresh) || std::string(f->m_unit) != "L" ||
                        f->m_fullMax != 8000)
                        ++wrong[i];
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    double low = 0, high = 0;
    EXPECT_FALSE(Type().GetCachedMapping(CString(fresh.c_str()), &low, &high));
    EXPECT_EQ(script.Requests().size(), 1u);
}

TEST_F(GrayScaleTest, TheEleventhMappingEvictsTheLeastRecentlyUsedTable)
{
    auto t = CThermo::Create();
    t->m_rawMin = 16384;
    t->m_rawMax = 49024;
    const WORD raw = 20000;
    double out = 0;
    const RECT one{0, 0, 1, 1};
    auto use = [&](double low)
    {
        t->m_fullMin = low;
        t->m_fullMax = low + 100;
        Type().RawBufferToTemperature(t, &raw, 1, &out, 1, &one);
    };
    for (int i = 0; i < 10; ++i)
        use(-1000 - i);
    use(-1000); // used again: now the most recent
    use(-2000);
    EXPECT_EQ(Type().GetTableCount(), 10u);
    EXPECT_TRUE(Type().HoldsTable(-1000, -900, 16384, 49024));
    EXPECT_FALSE(Type().HoldsTable(-1001, -901, 16384, 49024));
    EXPECT_DOUBLE_EQ(out, (20000.0 - 16384) * 100 / (49024 - 16384) - 2000);
}

} // namespace
} // namespace quarnet
