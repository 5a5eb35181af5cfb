// FLIR files read through FLIR's image component: the wrapper of the component, the image type
// with its open-image cache, the temperature tables and the sequences, against a fake component.
#include "kalo/tests/flircomponent/FakeFlirComponent.h"

#include "basalt/ConversionTable.h"
#include "basalt/OleDate.h"
#include "basalt/StreamMemory.h"
#include "basalt/Utils.h"
#include "com/ComError.h"
#include "com/Dispatch.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirComponentConversion.h"
#include "kalo/formats/flir_nec/FlirIRImage.h"
#include "kalo/formats/flir_nec/KaloCameraFLIR.h"
#include "kalo/formats/flir_nec/KaloSqFLIR_OCX.h"
#include "kalo/formats/flir_nec/KaloTypeFLIR_OCX.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/Kalo.h"
#include "testsupport/TempRoot.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace quarnet::test
{
namespace
{

constexpr unsigned kPixels = CKaloType::lfPixels;

// 3 x 3 values from 10 to 30; 20 sits in the middle at (1, 1).
const std::vector<float> kSpread = {10, 12, 14, 16, 20, 22, 24, 28, 30};

FakeImage Image(int width, int height, std::vector<float> values, double time = 1400000000.25)
{
    return FakeImage{width, height, std::move(values), time};
}

class FlirComponent : public testing::Test
{
protected:
    void SetUp() override { ClearFlirComponentTables(); }
    void TearDown() override { EXPECT_EQ(CKaloTypeFLIR_OCX::GetOpenImageCount(), 0u); }

    // A file the fake knows by path, present on disk as a stand-in that names it.
    std::string AddFile(const std::string& name, std::vector<FakeImage> images)
    {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << "FAKE:" << path;
        FakeComponent().files[path].images = std::move(images);
        return path;
    }

    CRefcountPtr<CThermo> Load(const std::string& path, unsigned flags = kPixels)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        EXPECT_TRUE(type.Load(thermo, CString(path.c_str()), flags)) << type.GetLastError().GetString();
        return thermo;
    }

    std::optional<FakeComponentRegistration> component{std::in_place};
    TempDir dir;
    CKaloTypeFLIR_OCX type;
};

// ---- the wrapper ----

TEST_F(FlirComponent, ValuesBecomeLevelsAndOnePixelPerLevelIsAskedItsTemperature)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CFlirIRImage> image = new CFlirIRImage;
    ASSERT_TRUE(image->Open(path.c_str()));

    // 10 to 30 spread over 0 to 255: 20 is 127.5, recorded at level 127.
    ASSERT_EQ(image->GetValues().size(), 9u);
    EXPECT_FLOAT_EQ(image->GetValues()[0], 0.0f);
    EXPECT_FLOAT_EQ(image->GetValues()[4], 127.5f);
    EXPECT_FLOAT_EQ(image->GetValues()[8], 255.0f);
    int column = 0, row = 0;
    image->GetLevelPixel(127, &column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    image->GetLevelPixel(128, &column, &row);
    EXPECT_EQ(column, -1);
    // The component's value-mode scale (12 to 28) in levels.
    EXPECT_DOUBLE_EQ(image->GetLevelScaleMin(), 25.5);
    EXPECT_DOUBLE_EQ(image->GetLevelScaleMax(), 229.5);
    EXPECT_DOUBLE_EQ(image->GetScaleMin(), FakeComponent().Temperature(10));

    // Parameters 0 and 5 were set to 1 for the fetch and put back; 8 was 1 already, so it was
    // never written.
    EXPECT_DOUBLE_EQ(FakeComponent().parameters[0], 0.95);
    EXPECT_DOUBLE_EQ(FakeComponent().parameters[5], 0.0);
    for (const FakeCall& call : FakeComponent().calls)
        if (call.dispid == CFlirIRImage::dispidObjectParameter && call.kind == DISPATCH_PROPERTYPUT)
        {
            EXPECT_NE(call.numbers[0], 8.0);
        }

    // Nine levels hold a pixel: nine questions, nine points in each direction.
    FakeComponent().pixelQueries = 0;
    CConversionTable table;
    image->FillConversionTable(table);
    EXPECT_EQ(FakeComponent().pixelQueries, 9);
    EXPECT_EQ(table.GetPointCount(CConversionTable::e_Forward), 9u);
    EXPECT_EQ(table.GetPointCount(CConversionTable::e_Reverse), 9u);
    EXPECT_DOUBLE_EQ(table.Convert(CConversionTable::e_Forward, 127.5), FakeComponent().Temperature(20));
}

TEST_F(FlirComponent, AFrameIndexSelectsTheImageAfterIt)
{
    const std::string path = AddFile("x.seq", std::vector<FakeImage>(5, Image(2, 1, {1, 2})));
    struct Case
    {
        std::string text;
        double selected;
    };
    for (const Case& c : {Case{path + ",3", 4}, Case{path, 1}, Case{path + ",0", 1}})
    {
        SCOPED_TRACE(c.text);
        FakeComponent().calls.clear();
        CRefcountPtr<CFlirIRImage> image = new CFlirIRImage;
        ASSERT_TRUE(image->Open(c.text.c_str()));
        EXPECT_EQ(image->GetPath(), c.text.c_str());
        for (const FakeCall& call : FakeComponent().calls)
            if (call.dispid == CFlirIRImage::dispidSelectImage)
            {
                EXPECT_EQ(call.numbers[0], c.selected);
            }
        EXPECT_EQ(FakeComponent().CountCalls(CFlirIRImage::dispidSelectImage), 2);
    }
}

TEST_F(FlirComponent, UnchangedModesAndParametersAreNotSent)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CFlirIRImage> image = new CFlirIRImage;
    ASSERT_TRUE(image->Open(path.c_str()));
    FakeComponent().calls.clear();
    image->SetValueMode(0); // the mode Open left
    EXPECT_TRUE(FakeComponent().calls.empty());
    image->SetValueMode(4);
    EXPECT_EQ(FakeComponent().CountCalls(CFlirIRImage::dispidValueMode, DISPATCH_PROPERTYPUT), 1);

    FakeComponent().calls.clear();
    EXPECT_DOUBLE_EQ(image->SetObjectParameter(CFlirIRImage::opEmissivity, 0.950004), 0.95);
    EXPECT_EQ(FakeComponent().CountCalls(CFlirIRImage::dispidObjectParameter, DISPATCH_PROPERTYPUT), 0);
    EXPECT_DOUBLE_EQ(image->SetObjectParameter(CFlirIRImage::opEmissivity, 0.8), 0.95);
    EXPECT_EQ(FakeComponent().CountCalls(CFlirIRImage::dispidObjectParameter, DISPATCH_PROPERTYPUT), 1);
    EXPECT_DOUBLE_EQ(FakeComponent().parameters[0], 0.8);
}

// Values that cannot be spread (all equal) or are no number never divide by zero or index the
// level table with a NaN.
TEST_F(FlirComponent, FlatAndBrokenValuesGiveValidLevels)
{
    struct Case
    {
        const char* name;
        std::vector<float> values;
        std::vector<float> levels;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"all equal", {5, 5, 5, 5}, {0, 0, 0, 0}},
        {"one not a number", {10, nan, 20, 30}, {0, 0, 127.5, 255}},
        {"one infinite", {10, INFINITY, 20, 30}, {0, 0, 127.5, 255}},
        {"none a number", {nan, nan, nan, nan}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefcountPtr<CFlirIRImage> image = new CFlirIRImage;
        image->SetValuesForTests(2, 2, c.values, 1, 2);
        image->NormalizeValues();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(image->GetValues()[i], c.levels[i]);
        int column = 0, row = 0;
        image->GetLevelPixel(0, &column, &row);
        // A value that is no number never stands for a level.
        if (std::isnan(c.values[0]))
        {
            EXPECT_EQ(column, -1);
        }
    }
}

// Where the component is not installed the files it reads are not recognised, and a direct load
// fails with the generic file message naming the path, as on a machine without it.
TEST_F(FlirComponent, WithoutTheComponentNothingIsRecognisedAndLoadsFailNamingThePath)
{
    component.reset();
    const std::string path = AddFile("IR_0001.003", {Image(3, 3, kSpread)});

    EXPECT_EQ(DetectFileTypeByExtension(path.c_str()), kNoType);
    EXPECT_EQ(CKalo::IsThermoPicture(path.c_str(), CKalo::dmLoad), kNoType);
    CString error;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    EXPECT_FALSE(CKalo::Load(thermo, path.c_str(), kPixels, &error, nullptr));

    EXPECT_FALSE(type.Load(thermo, CString(path.c_str()), kPixels));
    CFileException generic(CFileException::genericException, -1, path.c_str());
    char text[500] = {};
    generic.GetErrorMessage(text, sizeof text);
    EXPECT_EQ(type.GetLastError(), text);
    EXPECT_NE(type.GetLastError().Find(path.c_str()), -1);
    EXPECT_EQ(thermo->m_userData, nullptr);

    CKaloSqFLIR_OCX::factory sequences;
    EXPECT_FALSE(sequences.IsSequenceFile(path.c_str()));

    CRefcountPtr<CFlirIRImage> image = new CFlirIRImage;
    EXPECT_FALSE(image->HasComponent());
    EXPECT_FALSE(image->Open(path.c_str()));
    EXPECT_FALSE(image->IsSupported(path.c_str()));
    EXPECT_EQ(image->GetImageCount(path.c_str()), 0);
    EXPECT_EQ(image->GetTimestamp(), 0);
    EXPECT_TRUE(image->GetCameraName().IsEmpty());
    double low = 0, high = 0;
    EXPECT_FALSE(image->GetFullRange(&low, &high));
    EXPECT_EQ(image->SetObjectParameter(0, 0.5), 0.0);
    try
    {
        image->SetValueMode(4);
        ADD_FAILURE() << "no COM error";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

// ---- the image type ----

TEST_F(FlirComponent, LoadTakesTheHeaderAndLevelsFromTheComponent)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> thermo = Load(path);
    EXPECT_EQ(thermo->m_typeId, 19);
    EXPECT_EQ(thermo->m_cameraId, 33);
    EXPECT_EQ(thermo->m_valueFlags, 0x2Du);
    EXPECT_EQ(thermo->m_width, 3);
    EXPECT_EQ(thermo->m_height, 3);
    EXPECT_DOUBLE_EQ(thermo->m_emissivity, 0.95);
    EXPECT_DOUBLE_EQ(thermo->m_ambient, 20.0);
    EXPECT_DOUBLE_EQ(thermo->m_atmosphere, 22.0);
    EXPECT_DOUBLE_EQ(thermo->m_distance, 3.0);
    EXPECT_DOUBLE_EQ(thermo->m_humidity, 0.5);
    // A component transmission of 0: computed from distance and humidity, mode 2.
    EXPECT_EQ(thermo->m_correctionMode, 2);
    EXPECT_DOUBLE_EQ(thermo->m_transmission, 0.87);
    EXPECT_DOUBLE_EQ(thermo->m_fullMin, -20);
    EXPECT_DOUBLE_EQ(thermo->m_fullMax, 120);
    EXPECT_NEAR(thermo->m_currentMin, FakeComponent().Temperature(10), 1e-9);
    EXPECT_NEAR(thermo->m_currentMax, FakeComponent().Temperature(30), 1e-9);
    EXPECT_DOUBLE_EQ(thermo->m_displayMin, 25.5);
    EXPECT_DOUBLE_EQ(thermo->m_displayMax, 229.5);
    EXPECT_STREQ(thermo->m_serial, "22501234");
    double expected = 0;
    MakeOleDate(&expected, 2014, 5, 13, 16, 53, 20, 250);
    EXPECT_NEAR(thermo->m_dateTime, expected, 1e-9);
    const uint32_t present = CThermo::pfCorrectionMode | CThermo::pfEmissivity | CThermo::pfAmbient |
                             CThermo::pfDistance | CThermo::pfAtmosphere | CThermo::pfHumidity |
                             CThermo::pfTransmission | CThermo::pfFullRange | CThermo::pfCurrentRange |
                             CThermo::pfDisplayRange | CThermo::pfDateTime | CThermo::pfSerial | CThermo::pfRawMinMax;
    EXPECT_EQ(thermo->m_presence, present);

    // Levels rounded half away from zero into an even-width raw buffer: 127.5 becomes 128.
    ASSERT_NE(thermo->m_raw, nullptr);
    EXPECT_EQ(thermo->RawDataWidth(), 4);
    EXPECT_EQ(thermo->m_raw[4 + 1], 128);
    EXPECT_EQ(thermo->m_raw[0], 0);
    EXPECT_EQ(thermo->m_raw[2 * 4 + 2], 255);
    EXPECT_EQ(thermo->m_rawMin, 0);
    EXPECT_EQ(thermo->m_rawMax, 255);

    // The temperature at 20 is the component's answer for that pixel with the thermogram's
    // parameters.
    EXPECT_NEAR(type.GetPixelTemperature(thermo, 1, 1), FakeComponent().Temperature(20), 1e-9);
    EXPECT_NEAR(thermo->D2T(127.5), FakeComponent().Temperature(20), 1e-9);
    EXPECT_NEAR(thermo->T2D(FakeComponent().Temperature(20)), 127.5, 1e-9);
    const RECT all{0, 0, 3, 3};
    double out[9] = {};
    type.RawToTemperature(thermo, out, 3, &all);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out[i], FakeComponent().Temperature(kSpread[i]), 1e-9) << i;
    // Through the raw lookup table: each raw value is its level.
    type.RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, 3, &all);
    EXPECT_NEAR(out[0], FakeComponent().Temperature(10), 1e-9);
    EXPECT_NEAR(out[8], FakeComponent().Temperature(30), 1e-9);
    EXPECT_EQ(FlirRawTableCount(), 1u);

    // Another component transmission gives mode 1 with that value; header-only loads fetch no
    // pixels.
    FakeComponent().parameters[CFlirIRImage::opTransmission] = 0.8;
    const std::string other = AddFile("b.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> header = Load(other, 0);
    EXPECT_EQ(header->m_correctionMode, 1);
    EXPECT_DOUBLE_EQ(header->m_transmission, 0.8);
    EXPECT_EQ(header->m_raw, nullptr);
    // Read for its header into a thermogram that held pixels, it keeps none of them.
    ASSERT_TRUE(type.Load(thermo, CString(other.c_str()), 0));
    EXPECT_EQ(thermo->m_raw, nullptr);
}

TEST_F(FlirComponent, TemperaturesFollowTheUnit)
{
    TemperatureSettingsScope kelvin("K");
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> thermo = Load(path);
    EXPECT_DOUBLE_EQ(thermo->m_ambient, 293.15);
    EXPECT_DOUBLE_EQ(thermo->m_fullMax, 393.15);
    EXPECT_NEAR(type.GetPixelTemperature(thermo, 1, 1), FakeComponent().Temperature(20) + 273.15, 1e-9);
}

TEST_F(FlirComponent, LevelScaleWithoutSpanGivesTheWholeDisplayRange)
{
    FakeComponent().levelScaleInset = 15; // minimum 25 above maximum 15
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> thermo = Load(path, 0);
    EXPECT_EQ(thermo->m_displayMin, 0);
    EXPECT_EQ(thermo->m_displayMax, 65535.0);
}

// Frame 5 read for its header only opens the file's first image and places its time five
// intervals of frames 0 to 1 after frame 0; read with pixels it is image 6 with its own time.
TEST_F(FlirComponent, FarFramesReadForTheirHeaderEstimateTheirTime)
{
    std::vector<FakeImage> images;
    for (int i = 0; i < 7; ++i)
        images.push_back(Image(2, 1, {float(i), float(i + 1)}, 1400000000 + 2 * i + (i == 5 ? 0.5 : 0)));
    const std::string path = AddFile("x.seq", images);
    double t0 = 0;
    MakeOleDate(&t0, 2014, 5, 13, 16, 53, 20, 0);

    CRefcountPtr<CThermo> header = Load(path + ",5", 0);
    double estimate = t0;
    AddToOleDate(&estimate, 0, 10, 0);
    EXPECT_NEAR(header->m_dateTime, estimate, 1e-9);
    EXPECT_EQ(header->m_presence & CThermo::pfDateTime, 0u);
    EXPECT_EQ(dynamic_cast<const CKaloTypeFLIR_OCX::UserData*>(header->m_userData)->m_path, path.c_str());

    FakeComponent().calls.clear();
    CRefcountPtr<CThermo> frame = Load(path + ",5", kPixels);
    for (const FakeCall& call : FakeComponent().calls)
    {
        if (call.dispid == CFlirIRImage::dispidSelectImage)
        {
            EXPECT_EQ(call.numbers[0], 6);
        }
    }
    double own = t0;
    AddToOleDate(&own, 0, 10, 500);
    EXPECT_NEAR(frame->m_dateTime, own, 1e-9);
    EXPECT_NE(frame->m_presence & CThermo::pfDateTime, 0u);
}

TEST_F(FlirComponent, ExtensionsOfDigitsOnlyAreAccepted)
{
    const std::pair<const char*, bool> cases[] = {{"001", true}, {"12", true},  {"", true},    {"img", true},
                                                  {"IMG", true}, {"tif", true}, {"1a", false}, {"seq", false}};
    for (const auto& [extension, accepted] : cases)
        EXPECT_EQ(type.AcceptsExtension(nullptr, extension), accepted) << extension;
    CString list, preferred;
    type.GetExtensions(nullptr, &list, &preferred);
    EXPECT_EQ(list, "img;fff;ana;jpg;tif;flr");
    EXPECT_EQ(preferred, "img");
}

TEST_F(FlirComponent, RecognitionAsksTheComponentButNeverForJpegPictures)
{
    struct Case
    {
        const char* name;
        int images;
        ECameraId camera;
    };
    for (const Case& c : {Case{"a.img", 1, 33}, Case{"b.jpg", 1, 0}, Case{"c.007", 2, 0}, Case{"d.fff", 0, 0}})
    {
        SCOPED_TRACE(c.name);
        const std::string path = AddFile(c.name, std::vector<FakeImage>(c.images, Image(3, 3, kSpread)));
        if (c.images == 0)
            FakeComponent().files.erase(path);
        FakeComponent().calls.clear();
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_EQ(type.IsThermoPicture(file, CKalo::dmLoad), c.camera);
        // The file is open again for the next type.
        EXPECT_GT(file.GetLength(), 0u);
        if (std::string(c.name).ends_with(".jpg"))
        {
            EXPECT_TRUE(FakeComponent().calls.empty());
        }
    }
    // Through the registry: a single image with a camera's running number as its extension.
    const std::string numbered = AddFile("IR_0001.003", {Image(3, 3, kSpread)});
    EXPECT_EQ(DetectFileTypeByExtension(numbered.c_str()), 19);
}

TEST_F(FlirComponent, ComponentErrorsBecomeTheLastError)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    FakeComponent().failingDispid = CFlirIRImage::dispidStringToValues;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    EXPECT_FALSE(type.Load(thermo, CString(path.c_str()), kPixels));
    EXPECT_EQ(type.GetLastError(), "The component refused.");
    EXPECT_EQ(thermo->m_userData, nullptr);
    EXPECT_EQ(CKaloTypeFLIR_OCX::GetOpenImageCount(), 0u);

    // A save that fails in the component: the text of its result, and the parameters put back.
    // (The fake's parameters are shared by its objects: the failed one left them changed.)
    FakeComponent().failingDispid = 0;
    FakeComponent().parameters[0] = 0.95;
    FakeComponent().parameters[5] = 0.0;
    thermo = Load(path);
    thermo->m_emissivity = 0.5;
    struct Case
    {
        HRESULT result;
        const char* text;
    };
    for (const Case& c : {Case{HRESULT(0x80040205u), "IDispatch error #5"}, Case{HRESULT(0x80070057u), nullptr}})
    {
        FakeComponent().failingDispid = CFlirIRImage::dispidSaveImage;
        FakeComponent().failingResult = c.result;
        EXPECT_FALSE(type.Save(thermo, CString(dir.File("out.img").c_str()), nullptr));
        EXPECT_EQ(type.GetLastError(), _com_error(c.result).ErrorMessage());
        if (c.text)
        {
            EXPECT_EQ(type.GetLastError(), c.text);
        }
        EXPECT_DOUBLE_EQ(FakeComponent().parameters[0], 0.95);
    }
}

TEST_F(FlirComponent, SaveSendsTheThermogramsParametersAndPutsThemBack)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> thermo = Load(path);
    thermo->m_correctionMode = 1;
    thermo->m_emissivity = 0.8;
    thermo->m_transmission = 0.9;
    thermo->m_currentMin = 5;
    thermo->m_currentMax = 35;
    FakeComponent().calls.clear();
    const std::string target = dir.File("out.img");
    ASSERT_TRUE(type.Save(thermo, CString(target.c_str()), nullptr));
    EXPECT_EQ(FakeComponent().savedPaths.back(), target);

    // Written in the mode's order before the save, the old values after it.
    std::vector<std::pair<int, double>> puts;
    for (const FakeCall& call : FakeComponent().calls)
        if (call.dispid == CFlirIRImage::dispidObjectParameter && call.kind == DISPATCH_PROPERTYPUT)
            puts.emplace_back(int(call.numbers[0]), call.numbers[1]);
    // Reflected and atmospheric temperatures and the optics transmission equal the component's.
    const std::vector<std::pair<int, double>> expected = {{0, 0.8}, {5, 0.9}, {7, 0.0}, {0, 0.95}, {5, 0.0}, {7, 20.0}};
    EXPECT_EQ(puts, expected);
    ASSERT_EQ(FakeComponent().CountCalls(CFlirIRImage::dispidSetScale), 1);
    for (const FakeCall& call : FakeComponent().calls)
        if (call.dispid == CFlirIRImage::dispidSetScale)
        {
            EXPECT_EQ(call.numbers, (std::vector<double>{0, 5, 35, 0}));
        }

    FakeComponent().files[path].saveSucceeds = false;
    EXPECT_FALSE(type.Save(thermo, CString(target.c_str()), nullptr));
    EXPECT_NE(type.GetLastError().Find(target.c_str()), -1);

    // Without the component's user data there is nothing to save through.
    CRefcountPtr<CThermo> plain = CThermo::Create();
    EXPECT_FALSE(type.Save(plain, CString(target.c_str()), nullptr));
    EXPECT_FALSE(type.GetLastError().IsEmpty());
    CFile file;
    EXPECT_FALSE(type.Save(thermo, file, nullptr));
    EXPECT_FALSE(type.Load(plain, file, kPixels));
    EXPECT_FALSE(type.UpdateFileParameters(thermo, CString(target.c_str())));
}

// A file of another format is refused; a save by path (the only save this type offers) reads
// back as the same thermogram.
TEST_F(FlirComponent, ForeignFilesAreRefusedAndSavesReadBackTheSame)
{
    ExpectForeignFileRefused(type, {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0},
                             dir.File("other.img"));
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> thermo = Load(path);
    const std::string again = dir.File("again.img");
    ASSERT_TRUE(type.Save(thermo, CString(again.c_str()), nullptr)) << type.GetLastError().GetString();
    CRefcountPtr<CThermo> reread = Load(again);
    ASSERT_EQ(reread->m_width, 3);
    ASSERT_EQ(reread->m_height, 3);
    const RECT all{0, 0, 3, 3};
    double before[9] = {}, after[9] = {};
    type.RawToTemperature(thermo, before, 3, &all);
    type.RawToTemperature(reread, after, 3, &all);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(reread->m_raw[(i / 3) * 4 + i % 3], thermo->m_raw[(i / 3) * 4 + i % 3]) << i;
        EXPECT_NEAR(after[i], before[i], 1e-9) << i;
    }
}

// ---- open-image cache ----

TEST_F(FlirComponent, CopiesShareOneComponentObjectUntilTheLastGoes)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    {
        CRefcountPtr<CThermo> first = Load(path);
        CRefcountPtr<CThermo> second = Load(path);
        CRefcountPtr<CThermo> copy = CThermo::Create();
        copy->Assign(first);
        EXPECT_EQ(FakeComponent().liveObjects, 1);
        EXPECT_EQ(CKaloTypeFLIR_OCX::GetOpenImageCount(), 1u);
        const auto* a = dynamic_cast<const CKaloTypeFLIR_OCX::UserData*>(first->m_userData);
        const auto* b = dynamic_cast<const CKaloTypeFLIR_OCX::UserData*>(copy->m_userData);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(static_cast<CFlirIRImage*>(a->m_image), static_cast<CFlirIRImage*>(b->m_image));
        first->FreeBuffers();
        second->FreeBuffers();
        // Still in use by the copy.
        EXPECT_EQ(CKaloTypeFLIR_OCX::GetOpenImageCount(), 1u);
        EXPECT_NEAR(type.GetPixelTemperature(copy, 1, 1), FakeComponent().Temperature(20), 1e-9);
        // Reading the path again into its only holder keeps the open object.
        const int opens = FakeComponent().CountCalls(CFlirIRImage::dispidOpenImage);
        ASSERT_TRUE(type.Load(copy, CString(path.c_str()), kPixels));
        EXPECT_EQ(FakeComponent().CountCalls(CFlirIRImage::dispidOpenImage), opens);
    }
    // The last holder gone, the entry and the object are gone too.
    EXPECT_EQ(CKaloTypeFLIR_OCX::GetOpenImageCount(), 0u);
    EXPECT_EQ(FakeComponent().liveObjects, 0);

    // A path the component cannot open leaves no entry.
    EXPECT_EQ(CKaloTypeFLIR_OCX::AcquireImage(dir.File("missing.img").c_str()), nullptr);
    EXPECT_EQ(CKaloTypeFLIR_OCX::GetOpenImageCount(), 0u);
}

// ---- temperature tables ----

TEST_F(FlirComponent, EqualParametersShareALevelTable)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> first = Load(path);
    CRefcountPtr<CThermo> second = Load(path);
    FakeComponent().pixelQueries = 0;
    type.GetPixelTemperature(first, 0, 0);
    type.GetPixelTemperature(second, 0, 0);
    EXPECT_EQ(FakeComponent().pixelQueries, 9);
    EXPECT_EQ(FlirLevelTableCount(), 1u);

    // Another emissivity: a table of its own, with the component's answers for it.
    second->m_emissivity = 0.5;
    EXPECT_NEAR(type.GetPixelTemperature(second, 1, 1), 20 / 0.5 + 2.0, 1e-9);
    EXPECT_EQ(FakeComponent().pixelQueries, 18);
    EXPECT_EQ(FlirLevelTableCount(), 2u);
    EXPECT_DOUBLE_EQ(FakeComponent().parameters[0], 0.95);
}

TEST_F(FlirComponent, TheEleventhTableEvictsTheLeastRecentlyUsed)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    std::vector<CRefcountPtr<CThermo>> thermos;
    for (int i = 0; i < 11; ++i)
    {
        thermos.push_back(Load(path, 0));
        thermos.back()->m_emissivity = 0.5 + 0.01 * i;
    }
    for (int i = 0; i < 10; ++i)
        type.GetPixelTemperature(thermos[i], 0, 0);
    type.GetPixelTemperature(thermos[0], 0, 0); // the first is used again: the second is oldest
    type.GetPixelTemperature(thermos[10], 0, 0);
    EXPECT_EQ(FlirLevelTableCount(), 10u);
    EXPECT_TRUE(HasFlirLevelTable(thermos[0]));
    EXPECT_FALSE(HasFlirLevelTable(thermos[1]));
    EXPECT_TRUE(HasFlirLevelTable(thermos[2]));
    EXPECT_TRUE(HasFlirLevelTable(thermos[10]));
}

TEST_F(FlirComponent, KeysToleranceOnTheExternalOptics)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> a = Load(path, 0);
    CRefcountPtr<CThermo> b = Load(path, 0);
    b->m_extOptTransmission = a->m_extOptTransmission + 5e-6;
    EXPECT_FALSE(FlirComponentKey::FromThermo(a) < FlirComponentKey::FromThermo(b));
    EXPECT_FALSE(FlirComponentKey::FromThermo(b) < FlirComponentKey::FromThermo(a));
    b->m_extOptTransmission = a->m_extOptTransmission + 1e-4;
    EXPECT_TRUE(FlirComponentKey::FromThermo(a) < FlirComponentKey::FromThermo(b));
}

// Conversions on several threads, with more parameter sets than the caches hold: every table is
// used under its cache's lock, so an eviction never frees a table another thread is reading.
TEST_F(FlirComponent, ConversionsOnSeveralThreadsSurviveEvictions)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    std::vector<CRefcountPtr<CThermo>> thermos;
    for (int i = 0; i < 12; ++i)
    {
        thermos.push_back(Load(path));
        thermos.back()->m_emissivity = 0.5 + 0.02 * i;
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                const RECT all{0, 0, 3, 3};
                double out[9] = {};
                for (int round = 0; round < 30; ++round)
                {
                    CThermo* thermo = thermos[(round * 5 + t * 3) % thermos.size()];
                    const double e = thermo->m_emissivity;
                    type.RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, 3, &all);
                    // Raw 255 is value 30.
                    if (std::fabs(out[8] - (30 / e + 2.0)) > 1e-9)
                        ++wrong;
                    if (std::fabs(type.GetPixelTemperature(thermo, 1, 1) - (20 / e + 2.0)) > 1e-9)
                        ++wrong;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(FlirLevelTableCount(), 10u);
    EXPECT_EQ(FlirRawTableCount(), 10u);
}

// A table keeps the points the component gave, however few; only a table without any gets the
// plain 0 to 100 degree scale over the whole raw range.
TEST_F(FlirComponent, FallbackPointsOnlyWithoutAnyRealPoint)
{
    const std::string twoLevels = AddFile("two.img", {Image(2, 1, {10, 30})});
    CRefcountPtr<CThermo> thermo = Load(twoLevels);
    {
        FlirLevelTableLock lock;
        const CConversionTable& table = GetLevelTable(thermo);
        EXPECT_EQ(table.GetPointCount(CConversionTable::e_Forward), 2u);
        EXPECT_EQ(table.GetPointCount(CConversionTable::e_Reverse), 2u);
    }
    EXPECT_NEAR(thermo->D2T(0), FakeComponent().Temperature(10), 1e-9);
    EXPECT_NEAR(thermo->D2T(255), FakeComponent().Temperature(30), 1e-9);
    EXPECT_NEAR(thermo->T2D(FakeComponent().Temperature(30)), 255, 1e-9);

    const std::string silent = AddFile("silent.img", {Image(3, 3, kSpread)});
    FakeComponent().failTemperatures = true;
    CRefcountPtr<CThermo> fallback = Load(silent);
    EXPECT_NEAR(fallback->D2T(0), 0, 1e-9);
    EXPECT_NEAR(fallback->D2T(65535), 100, 1e-9);
    EXPECT_NEAR(fallback->D2T(32767.5), 50, 1e-9);
    EXPECT_NEAR(fallback->T2D(100), 65535, 1e-6);
    EXPECT_DOUBLE_EQ(FakeComponent().parameters[0], 0.95);
}

// A thermogram of the type that carries no component never reaches for one.
TEST_F(FlirComponent, WithoutUserDataConversionsGiveNoTemperature)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = 19;
    thermo->m_width = 2;
    thermo->m_height = 1;
    thermo->m_valueFlags = 0x2D;
    ASSERT_TRUE(thermo->AllocRawData());
    thermo->m_raw[0] = 3;
    EXPECT_TRUE(IsInvalidTemperature(type.GetPixelTemperature(thermo, 0, 0)));
    double level = 4;
    EXPECT_TRUE(IsInvalidTemperature(type.GetSignalToTemperature(thermo)(thermo, &level)));
    const RECT all{0, 0, 2, 1};
    double out[2] = {};
    type.RawToTemperature(thermo, out, 2, &all);
    type.RawBufferToTemperature(thermo, thermo->m_raw, 2, out, 2, &all);
    EXPECT_TRUE(IsInvalidTemperature(out[0]));
    EXPECT_EQ(FlirLevelTableCount(), 0u);
}

// ---- camera ----

TEST_F(FlirComponent, CameraModelIsTheComponentsNameWithoutFamilyAndNorm)
{
    CKaloCameraFLIR_OCX camera;
    EXPECT_EQ(camera.GetModel(nullptr), "FLIRX");
    const std::pair<const char*, const char*> cases[] = {{"ThermaCAM PM695 PAL", "PM695."},
                                                         {"ThermoVision A40M NTSC", "A40M."},
                                                         {"ThermaCAM SC640 PAL PAL", "SC640  PAL."},
                                                         {"P65", "P65."}};
    for (const auto& [name, model] : cases)
    {
        ClearFlirComponentTables();
        const std::string path = AddFile(std::string(model) + "img", {Image(3, 3, kSpread)});
        FakeComponent().files[path].cameraName = name;
        CRefcountPtr<CThermo> thermo = Load(path, 0);
        EXPECT_EQ(camera.GetModel(thermo), model) << name;
    }
}

// ---- document streams ----

TEST_F(FlirComponent, DocumentStreamsCarryTheFileAndTheHeader)
{
    const std::string path = AddFile("a.img", {Image(3, 3, kSpread)});
    CRefcountPtr<CThermo> thermo = Load(path);
    thermo->m_emissivity = 0.5;
    CStreamMemory stream;
    stream.BeginRecordOut("image");
    ASSERT_TRUE(type.Save(thermo, &stream, nullptr)) << type.GetLastError().GetString();

    stream.SeekBegin();
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    ASSERT_TRUE(type.Load(loaded, &stream, kPixels)) << type.GetLastError().GetString();
    EXPECT_EQ(loaded->m_width, 3);
    EXPECT_EQ(loaded->m_raw[4 + 1], 128);
    // The header records after the file's bytes win over what the component says.
    EXPECT_DOUBLE_EQ(loaded->m_emissivity, 0.5);
    // The file went through a temporary copy, kept while the image is in use: the thermogram
    // goes into a document again.
    const auto* data = dynamic_cast<const CKaloTypeFLIR_OCX::UserData*>(loaded->m_userData);
    ASSERT_NE(data, nullptr);
    const std::string copy = data->m_path.GetString();
    EXPECT_TRUE(copy.ends_with(".img"));
    EXPECT_TRUE(std::filesystem::exists(copy));
    CStreamMemory again;
    again.BeginRecordOut("image");
    EXPECT_TRUE(type.Save(loaded, &again, nullptr)) << type.GetLastError().GetString();
    // With its last holder the copy is gone.
    loaded->FreeBuffers();
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(FlirComponent, StreamsWithoutFileBytesAreRefused)
{
    const std::string temp = GetTempDirectory().GetString();
    auto count = [&]
    { return std::distance(std::filesystem::directory_iterator(temp), std::filesystem::directory_iterator()); };
    const auto before = count();
    CStreamMemory stream;
    stream.BeginRecordOut("image");
    stream.BeginCompositeOut();
    stream.BeginRecordOut("filebits");
    stream.WriteInt(7);
    stream.EndCompositeOut();
    stream.SeekBegin();
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    EXPECT_FALSE(type.Load(thermo, &stream, kPixels));
    CArchiveException bad(CArchiveException::badIndex, stream.GetPath());
    char text[500] = {};
    bad.GetErrorMessage(text, sizeof text);
    EXPECT_EQ(type.GetLastError(), text);
    EXPECT_EQ(count(), before);

    // A stream with the header only: no image, and a reason.
    CStreamMemory headerOnly;
    headerOnly.BeginRecordOut("image");
    headerOnly.BeginCompositeOut();
    headerOnly.BeginRecordOut("emissivity");
    headerOnly.WriteDbl(0.5);
    headerOnly.EndCompositeOut();
    headerOnly.SeekBegin();
    ASSERT_TRUE(headerOnly.BeginRecordIn(name));
    type.SetLastError(CString());
    EXPECT_FALSE(type.Load(thermo, &headerOnly, kPixels));
    EXPECT_EQ(type.GetLastError(), text);

    // No thermogram of the component: nothing to store.
    CStreamMemory out;
    EXPECT_FALSE(type.Save(thermo, &out, nullptr));
    EXPECT_FALSE(type.GetLastError().IsEmpty());
}

// ---- sequences ----

TEST_F(FlirComponent, FilesOfSeveralImagesAreSequencesOfFrames)
{
    std::vector<FakeImage> images;
    for (int i = 0; i < 3; ++i)
        images.push_back(Image(2, 1, {float(10 * i), float(10 * i + 10)}, 1400000000 + i));
    const std::string sequencePath = AddFile("x.seq", images);
    const std::string singlePath = AddFile("y.img", {Image(3, 3, kSpread)});

    CKaloSqFLIR_OCX::factory factory;
    EXPECT_EQ(factory.GetExtension(), "seq");
    EXPECT_FALSE(factory.IsSequenceFile(singlePath.c_str()));
    ASSERT_TRUE(factory.IsSequenceFile(sequencePath.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(sequencePath.c_str());
    EXPECT_EQ(sequence->GetFrameCount(), 3u);

    CRefcountPtr<CThermo> thermo = CThermo::Create();
    FakeComponent().calls.clear();
    ASSERT_TRUE(factory.LoadFirstFrame(sequencePath.c_str(), thermo, kPixels));
    for (const FakeCall& call : FakeComponent().calls)
        if (call.dispid == CFlirIRImage::dispidSelectImage)
        {
            EXPECT_EQ(call.numbers[0], 1);
        }
    EXPECT_EQ(dynamic_cast<const CKaloTypeFLIR_OCX::UserData*>(thermo->m_userData)->m_path,
              (sequencePath + ",0").c_str());
    ASSERT_TRUE(sequence->ReadFrame(2, thermo, kPixels));
    EXPECT_NEAR(type.GetPixelTemperature(thermo, 1, 0), FakeComponent().Temperature(30), 1e-9);
    EXPECT_NEAR(sequence->GetFrameInterval(), 1000, 1e-3);

    // A frame the component cannot open is a failure with the reason, not a success.
    try
    {
        sequence->ReadFrame(7, thermo, kPixels);
        ADD_FAILURE() << "frame 7 read";
    }
    catch (CException* e)
    {
        char text[500] = {};
        e->GetErrorMessage(text, sizeof text);
        EXPECT_NE(std::string(text).find("x.seq,7"), std::string::npos);
        e->Delete();
    }
    thermo->FreeBuffers();
}

} // namespace
} // namespace quarnet::test
