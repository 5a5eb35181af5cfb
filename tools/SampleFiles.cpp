// Writes sample files of the system's own formats from synthesized scenes:
//
//     quarnet-samples OUTPUT_FOLDER
//     quarnet-samples --camera-photo WIDTH HEIGHT FILE   (only the camera JPEG, with a photo of
//                                                        that size)
//
// gradient.irsu (universal format) and gradient.irsf (super frame) are saved by the library;
// composition.ircomp, emissivity_v1.emf, emissivity_v2.emf and sequence.irs are written here,
// since the library reads those formats but does not write them (or not from scratch);
// greyscale.bmp is an ordinary picture; flir.fff is a 640 x 480 FLIR FFF file of the still scene
// as FLIR cameras lay it out (raw counts through the camera's Planck constants, taken at 1 m), and
// flir_camera.jpg the same scene as a camera writes it: an R-JPEG whose raw image is a PNG of noisy
// counts at zlib's fastest level; flir_camera_photo.jpg the same as a camera with a 5-megapixel
// photo camera writes it (the raw image beside a 2592 x 1944 JPEG photo of about 1.1 MB, textured
// like a photo of a room). Every thermogram has a real image type, so the files load
// in any program that registered the library's types. Each written path is printed; a file that
// cannot be written ends the tool with a message and exit status 1.

#include "basalt/OStreamBinary.h"
#include "gdi/Picture.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/WindowLayer.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/formats/flir_nec/FlirConversions.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeCMap.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "kalo/types/ThermoHeader.h"
#include "tools/SampleScene.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::samples;

using Bytes = std::vector<uint8_t>;

// Little-endian values appended to a byte buffer.
struct LittleEndian
{
    Bytes bytes;
    LittleEndian& U8(unsigned v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    LittleEndian& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    LittleEndian& I32(int32_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        return U16(u & 0xFFFF).U16(u >> 16);
    }
    LittleEndian& F64(double v)
    {
        uint64_t u = 0;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            U8(static_cast<unsigned>(u >> (8 * i)) & 0xFF);
        return *this;
    }
    LittleEndian& Text(const char* text)
    {
        for (const char* p = text; *p; ++p)
            U8(static_cast<unsigned char>(*p));
        return *this;
    }
};

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error(std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int error = errno;
    if (std::fclose(file) != 0 || !written)
    {
        std::remove(path.c_str());
        throw std::runtime_error(std::strerror(written ? errno : error));
    }
}

Bytes Detach(CMemFile& file)
{
    const size_t size = static_cast<size_t>(file.GetLength());
    BYTE* data = file.Detach();
    Bytes bytes(data, data + size);
    std::free(data);
    return bytes;
}

// A universal thermogram of the given size, without pixels: they are handed to the save as
// temperatures in the current unit.
CRefcountPtr<CThermo> UniversalThermo(int width, int height, double dateTime)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_emissivity = 0.95;
    t->m_distance = 2.0;
    const double ambientKelvin = 293.15;
    t->m_ambient = CurrentTemperatureUnit().FromKelvin(&ambientKelvin);
    t->m_atmosphere = t->m_ambient;
    t->m_dateTime = dateTime;
    t->m_presence |= CThermo::pfDateTime;
    return t;
}

std::vector<double> WarmSpot(int width, int height, double spotX, double spotY, double peak)
{
    std::vector<double> values(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double kelvin = WarmSpotCelsius(x, y, width, spotX, spotY, peak) + 273.15;
            values[static_cast<size_t>(y) * width + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return values;
}

void Check(BOOL done, CKaloType& type)
{
    if (!done)
        throw std::runtime_error(type.GetLastError().GetString());
}

void WriteUniversal(const std::string& path)
{
    auto t = UniversalThermo(kSceneWidth, kSceneHeight, kSequenceStart);
    const auto temperatures = WarmSpot(kSceneWidth, kSceneHeight, kSpotX, kSpotY, kSpotPeak);
    Check(GetKaloTypeDrastic().Save(t, CString(path.c_str()), temperatures.data()), GetKaloTypeDrastic());
}

// Two frames of the universal scene (loaded back from the universal sample beside it, so they
// carry pixels), taken in two overlapping measuring ranges.
void WriteSuperFrame(const std::string& path)
{
    const std::string universalPath = std::filesystem::path(path).replace_filename("gradient.irsu").string();
    std::vector<CRefcountPtr<CThermo>> frames;
    const double ranges[2][2] = {{-20, 120}, {0, 500}};
    for (const auto& range : ranges)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        CString error;
        if (!CKalo::Load(frame, CString(universalPath.c_str()), CKalo::lfPixels, &error, nullptr))
            throw std::runtime_error(std::string("cannot read back the universal sample: ") + error.GetString());
        for (int i = 0; i < 2; ++i)
        {
            const double kelvin = range[i] + 273.15;
            (i ? frame->m_fullMax : frame->m_fullMin) = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
        frame->m_presence |= CThermo::pfFullRange;
        frames.push_back(frame);
    }
    auto super = UniversalThermo(kSceneWidth, kSceneHeight, kSequenceStart);
    super->m_typeId = kTypeSuperFrame;
    super->m_cameraId = frames[0]->m_cameraId;
    super->m_userData = new CSuperFrameUserData(frames);
    Check(GetKaloTypeSuperFrame().Save(super, CString(path.c_str()), nullptr), GetKaloTypeSuperFrame());
}

// "Composition": the canvas size, one "thermo_layout" per component (its corner and the
// component in the universal stream form) and the header records as "imageinfo".
void WriteComposition(const std::string& path)
{
    struct Component
    {
        int left, top, width, height;
        double spotX, spotY, peak;
    };
    const Component components[] = {
        {0, 0, kSceneWidth, kSceneHeight, kSpotX, kSpotY, kSpotPeak},
        {kDetailLeft, kDetailTop, kDetailWidth, kDetailHeight, kDetailWidth / 2.0, kDetailHeight / 2.0, kDetailPeak}};
    const auto header = UniversalThermo(kDetailLeft + kDetailWidth, kSceneHeight, kSequenceStart);
    CMemFile file;
    {
        COStreamBinary out(&file);
        out.BeginRecordOut("Composition");
        out.BeginCompositeOut();
        out.BeginRecordOut("composite_width");
        out.WriteInt(kDetailLeft + kDetailWidth);
        out.BeginRecordOut("composite_height");
        out.WriteInt(kSceneHeight);
        for (const Component& c : components)
        {
            out.BeginRecordOut("thermo_layout");
            out.BeginCompositeOut();
            out.BeginRecordOut("left");
            out.WriteInt(c.left);
            out.BeginRecordOut("top");
            out.WriteInt(c.top);
            out.BeginRecordOut(GetKaloTypeDrastic().GetName().GetString());
            const auto t = UniversalThermo(c.width, c.height, kSequenceStart);
            const auto temperatures = WarmSpot(c.width, c.height, c.spotX, c.spotY, c.peak);
            Check(GetKaloTypeDrastic().Save(t, &out, temperatures.data()), GetKaloTypeDrastic());
            out.EndCompositeOut();
        }
        out.BeginRecordOut("imageinfo");
        out.BeginCompositeOut();
        SaveThermoHeader(header, &out, FALSE);
        out.EndCompositeOut();
        out.EndCompositeOut();
    }
    WriteBytes(path, Detach(file));
}

// Emissivity maps start with their tag (a length byte and the text) and the image type they were
// made for; a region record is (shape, left, top, right, bottom, 0), shape 8 a rectangle.
void Tag(LittleEndian& b, const char* tag)
{
    b.U8(static_cast<unsigned>(std::strlen(tag))).Text(tag);
}

// Version 1 takes its size from the image type's default camera; the map type's own default
// camera is 320 x 240. No region: one emissivity per pixel, row by row.
void WriteEmissivityV1(const std::string& path)
{
    LittleEndian b;
    Tag(b, "EMIS_MAP");
    b.I32(CKaloTypeCMap::kId);
    b.I32(-1);
    b.I32(kSceneWidth * kSceneHeight);
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x)
        {
            const bool patch = x >= kPatchLeft && x < kPatchRight && y >= kPatchTop && y < kPatchBottom;
            b.F64(patch ? kPatchEmissivity : kWallEmissivity);
        }
    WriteBytes(path, b.bytes);
}

// Version 2 names its size; its values (thousandths) fill the region row by row, and the pixels
// outside the region stay empty. No background layer.
void WriteEmissivityV2(const std::string& path)
{
    LittleEndian region;
    region.I32(8).I32(kRegionLeft).I32(kRegionTop).I32(kRegionRight).I32(kRegionBottom).I32(0);
    LittleEndian b;
    Tag(b, "EMIS_MAP_2");
    b.I32(kTypeUniversal).I32(kSceneWidth).I32(kSceneHeight);
    b.I32(static_cast<int32_t>(region.bytes.size()));
    b.bytes.insert(b.bytes.end(), region.bytes.begin(), region.bytes.end());
    b.I32((kRegionRight - kRegionLeft) * (kRegionBottom - kRegionTop));
    for (int y = kRegionTop; y < kRegionBottom; ++y)
        for (int x = kRegionLeft; x < kRegionRight; ++x)
            b.U16(static_cast<unsigned>(RegionThousandths(x)));
    b.I32(0);
    WriteBytes(path, b.bytes);
}

// Candid sequences: frames chained by "nfjump" records (each holding the distance to the next
// frame), a header frame ("cdckalo", "header" with "kalo_type" and "common_data", "frame_count"),
// one frame per thermogram in its type's stream form, and a table of 32-byte entries (offset,
// time, photo flag) whose own offset ends the file.
constexpr uint64_t kJumpValueOffset = 8 + 7 + 8; // behind the name item and the value item's head

void BeginJump(COStreamBinary& out)
{
    out.BeginRecordOut("nfjump");
    out.WriteInt(0);
}

void PatchJump(CFile& file, uint64_t frameStart, uint64_t nextStart)
{
    const ULONGLONG end = file.GetPosition();
    const int32_t jump = static_cast<int32_t>(nextStart - frameStart);
    file.Seek(static_cast<LONGLONG>(frameStart + kJumpValueOffset), CFile::begin);
    file.Write(&jump, 4);
    file.Seek(static_cast<LONGLONG>(end), CFile::begin);
}

void PutU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteSequence(const std::string& path)
{
    CKaloTypeDrastic& type = GetKaloTypeDrastic();
    const CString name = type.GetName();
    std::vector<CRefcountPtr<CThermo>> frames;
    std::vector<std::vector<double>> temperatures;
    for (int k = 0; k < kSequenceFrames; ++k)
    {
        frames.push_back(UniversalThermo(kSequenceWidth, kSequenceHeight, kSequenceStart + k * kSequenceStep));
        temperatures.push_back(
            WarmSpot(kSequenceWidth, kSequenceHeight, SequenceSpotX(k), kSequenceHeight / 2.0, kSpotPeak));
    }

    CMemFile file;
    {
        COStreamBinary out(&file);
        std::vector<uint64_t> offsets{0};
        BeginJump(out);
        out.BeginRecordOut("cdckalo");
        out.WriteValue(IStream::e_Nothing, nullptr, 0, IOStream::e_PackDefault);
        out.BeginRecordOut("header");
        out.BeginCompositeOut();
        out.BeginRecordOut("kalo_type");
        out.WriteStr(name);
        out.BeginRecordOut("common_data");
        Check(type.SaveCalibration(frames[0], &out), type);
        out.EndCompositeOut();
        out.BeginRecordOut("frame_count");
        out.WriteInt(kSequenceFrames);

        for (int k = 0; k < kSequenceFrames; ++k)
        {
            const uint64_t start = file.GetPosition();
            PatchJump(file, offsets.back(), start);
            offsets.push_back(start);
            BeginJump(out);
            out.BeginRecordOut(name);
            Check(type.Save(frames[k], &out, temperatures[k].data()), type);
        }

        Bytes table(32 * offsets.size(), 0);
        for (size_t k = 0; k < offsets.size(); ++k)
        {
            PutU64(&table[32 * k], offsets[k]);
            if (k > 0)
                std::memcpy(&table[32 * k + 8], &frames[k - 1]->m_dateTime, 8);
        }
        const uint64_t tableOffset = file.GetPosition();
        out.BeginRecordOut("nftable");
        out.WriteBin(table.data(), static_cast<int>(table.size()), IOStream::e_PackNone);
        uint8_t tail[8];
        PutU64(tail, tableOffset);
        file.Write(tail, 8);
    }
    WriteBytes(path, Detach(file));
}

// A 24-bit bottom-up BMP: a grey ramp from black (left) to white (right).
void WriteGreyScale(const std::string& path)
{
    const int rowBytes = (kGreyWidth * 3 + 3) / 4 * 4;
    LittleEndian b;
    b.Text("BM").I32(54 + rowBytes * kGreyHeight).I32(0).I32(54);
    b.I32(40).I32(kGreyWidth).I32(kGreyHeight).U16(1).U16(24).I32(0).I32(rowBytes * kGreyHeight);
    b.I32(2835).I32(2835).I32(0).I32(0);
    for (int y = kGreyHeight - 1; y >= 0; --y)
    {
        for (int x = 0; x < kGreyWidth; ++x)
        {
            const auto grey = static_cast<unsigned>(GreyLevel(x));
            b.U8(grey).U8(grey).U8(grey);
        }
        for (int p = kGreyWidth * 3; p < rowBytes; ++p)
            b.U8(0);
    }
    WriteBytes(path, b.bytes);
}

std::string Describe(CException* e)
{
    char text[512] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return text[0] ? text : "unknown error";
}

// The still scene at 640 x 480, taken at 1 m: raw counts whose signal is what the camera sees of
// the scene (emissivity 1) through 1 m of air, as the library's own conversion of the file's
// calibration and correction values has it, so that the file reads back as the scene. The
// calibration is read from a file of the same header written first beside path.
test::FffSpec FlirScene(const std::string& path, float r2)
{
    test::FffSpec spec;
    spec.r2 = r2;
    spec.width = kFlirWidth;
    spec.height = kFlirHeight;
    spec.distance = 1.0f;
    spec.model = "FLIR SC660";
    spec.pixels.assign(size_t(kFlirWidth) * kFlirHeight, static_cast<uint16_t>(spec.o + 1000));
    // The calibration as the library derives it from such a file (pixels aside).
    const std::string probePath = path + ".probe.fff";
    WriteBytes(probePath, test::BuildFff(spec));
    CRefcountPtr<CThermo> probe = CThermo::Create();
    CString error;
    const bool read = CKalo::Load(probe, CString(probePath.c_str()), CKalo::lfPixels, &error, nullptr);
    std::error_code removed;
    std::filesystem::remove(probePath, removed);
    if (!read)
        throw std::runtime_error(std::string("the FLIR file cannot be read back: ") + error.GetString());
    const FlirCalibration calibration = MakeFffCalibration(probe);
    for (int y = 0; y < kFlirHeight; ++y)
        for (int x = 0; x < kFlirWidth; ++x)
        {
            const double kelvin = 273.15 + WarmSpotCelsius(x, y, kFlirWidth, 2 * kSpotX, 2 * kSpotY, kSpotPeak);
            const double temperature = CurrentTemperatureUnit().FromKelvin(&kelvin);
            const double raw = FffSignalToRaw(calibration, FlirTemperatureToSignal(calibration, temperature));
            spec.pixels[size_t(y) * kFlirWidth + x] = static_cast<uint16_t>(std::lround(raw));
        }
    spec.time = 1765000000u;
    return spec;
}

void WriteFlir(const std::string& path)
{
    WriteBytes(path, test::BuildFff(FlirScene(path, test::FffSpec().r2)));
}

// The same scene as a FLIR camera writes it: an R-JPEG (a JPEG photo carrying the FFF data in its
// APP1 segments) whose raw image is a PNG of counts with the sensor's noise on them, compressed
// at zlib's fastest level, about 350 KB; the FFF data holds the visual photo as well. The
// camera's gain gives about 100 counts a degree at room temperature.
// photoWidth x photoHeight: the size of the carried photo (cameras with a daylight camera of
// their own carry one larger than the infrared image).
// photo: the carried photo's JPEG bytes, photoWidth x photoHeight; model: the camera's name when
// given.
void WriteFlirCameraCarrying(const std::string& path, std::vector<uint8_t> photo, int photoWidth, int photoHeight,
                             const char* model)
{
    test::FffSpec spec = FlirScene(path, kCameraR2);
    if (model)
        spec.model = model;
    for (int y = 0; y < kFlirHeight; ++y)
        for (int x = 0; x < kFlirWidth; ++x)
        {
            uint16_t& count = spec.pixels[size_t(y) * kFlirWidth + x];
            count = static_cast<uint16_t>(count + SensorNoiseCounts(x, y));
        }
    spec.rawSubtype = 3;
    spec.pngLevel = 1;
    spec.photo = std::move(photo);
    spec.photoSubtype = 5;
    spec.photoWidth = static_cast<uint16_t>(photoWidth);
    spec.photoHeight = static_cast<uint16_t>(photoHeight);
    WriteBytes(path, test::WrapFffInJpeg(test::BuildFff(spec), 65000, {},
                                         test::JpegOfColour(kFlirWidth, kFlirHeight, 90, 90, 90)));
}

void WriteFlirCameraWithPhoto(const std::string& path, int photoWidth, int photoHeight)
{
    WriteFlirCameraCarrying(path, test::JpegOfColour(photoWidth, photoHeight, 120, 130, 140), photoWidth, photoHeight,
                            nullptr);
}

// A photo-like picture: lit surfaces that change slowly across the frame (walls, a floor, a window
// brighter than the rest), edges between them, and fine texture with the sensor's grain on it, so
// that JPEG coding at a camera's quality gives about as many bytes as a camera's photo.
std::vector<uint8_t> TexturedPhotoJpeg(int width, int height)
{
    gdi::Picture picture;
    if (!picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
        throw std::runtime_error("the photo cannot be made");
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
        for (int x = 0; x < width; ++x)
        {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            // The floor below the horizon, the wall above it, a window on the wall.
            double r = 0, g = 0, b = 0;
            if (v > 0.7)
                r = 120 + 60 * (v - 0.7), g = 95 + 40 * (v - 0.7), b = 70;
            else if (u > 0.55 && u < 0.8 && v > 0.15 && v < 0.45)
                r = 200 + 30 * v, g = 215 + 20 * v, b = 235;
            else
                r = 170 - 50 * u, g = 165 - 40 * u, b = 150 - 20 * u;
            // Texture: the weave of surfaces at a few scales, and the grain.
            const double texture = 9 * std::sin(x * 0.21 + 3 * std::sin(y * 0.037)) * std::cos(y * 0.17 + x * 0.011) +
                                   5 * std::sin((x + 2 * y) * 0.047);
            const int grain = SensorNoiseCounts(x, y);
            auto channel = [&](double value, int shift)
            { return static_cast<uint8_t>(std::clamp(value + texture + grain + shift, 0.0, 255.0)); };
            row[3 * x + 0] = channel(b, 0);
            row[3 * x + 1] = channel(g, SensorNoiseCounts(y, x) / 2);
            row[3 * x + 2] = channel(r, 0);
        }
    }
    std::vector<uint8_t> out;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Jpeg, out, 93))
        throw std::runtime_error("the photo cannot be coded");
    return out;
}

// The camera-like file with the photo of a 5-megapixel photo camera, as such a camera writes it.
void WriteFlirCameraPhoto(const std::string& path)
{
    WriteFlirCameraCarrying(path, TexturedPhotoJpeg(kFlirPhotoWidth, kFlirPhotoHeight), kFlirPhotoWidth,
                            kFlirPhotoHeight, "FLIR T640");
}

void WriteFlirCamera(const std::string& path)
{
    WriteFlirCameraWithPhoto(path, kFlirWidth, kFlirHeight);
}

} // namespace

int main(int argc, char** argv)
{
    // quarnet-samples --camera-photo WIDTH HEIGHT FILE: only the camera JPEG, carrying a photo of
    // that size (2592 1944 for a camera with a 5-megapixel daylight camera).
    if (argc == 5 && std::string(argv[1]) == "--camera-photo")
    {
        const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
        if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || !argv[4][0])
        {
            std::fprintf(stderr, "quarnet-samples: the photo size must be 1 to 65535 pixels a side\n");
            return 2;
        }
        InstallKaloIntoWindowLayer();
        LoadTemperatureSettings();
        RegisterBuiltinTypes();
        RegisterVendorTypes();
        RegisterVendorVisualTypes();
        try
        {
            WriteFlirCameraWithPhoto(argv[4], width, height);
        }
        catch (CException* e)
        {
            std::fprintf(stderr, "quarnet-samples: cannot write %s: %s\n", argv[4], Describe(e).c_str());
            return 1;
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "quarnet-samples: cannot write %s: %s\n", argv[4], e.what());
            return 1;
        }
        std::printf("%s\n", argv[4]);
        return 0;
    }
    if (argc != 2 || !argv[1][0])
    {
        std::fprintf(stderr, "usage: quarnet-samples OUTPUT_FOLDER\n"
                             "       quarnet-samples --camera-photo WIDTH HEIGHT FILE\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
    {
        std::fprintf(stderr, "quarnet-samples: cannot create the folder %s: %s\n", folder.c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
        return 1;
    }

    // The start every program of the suite makes before it loads or shows anything.
    InstallKaloIntoWindowLayer();
    LoadTemperatureSettings();
    RegisterBuiltinTypes();
    RegisterVendorTypes();
    RegisterVendorVisualTypes();

    struct Sample
    {
        const char* name;
        void (*write)(const std::string& path);
    };
    const Sample samples[] = {
        {"gradient.irsu", WriteUniversal},
        {"gradient.irsf", WriteSuperFrame}, // after gradient.irsu, which it reads
        {"composition.ircomp", WriteComposition},
        {"emissivity_v1.emf", WriteEmissivityV1},
        {"emissivity_v2.emf", WriteEmissivityV2},
        {"sequence.irs", WriteSequence},
        {"greyscale.bmp", WriteGreyScale},
        {"flir.fff", WriteFlir},
        {"flir_camera.jpg", WriteFlirCamera},
        {"flir_camera_photo.jpg", WriteFlirCameraPhoto},
    };
    for (const Sample& sample : samples)
    {
        const std::string path = (folder / sample.name).string();
        std::string error;
        bool failed = true;
        try
        {
            sample.write(path);
            failed = false;
        }
        catch (CException* e)
        {
            error = Describe(e);
        }
        catch (const std::exception& e)
        {
            error = e.what()[0] ? e.what() : "unknown error";
        }
        if (failed)
        {
            std::fprintf(stderr, "quarnet-samples: cannot write %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
