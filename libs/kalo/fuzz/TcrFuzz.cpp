// Feeds arbitrary bytes to the TC2 readers (chosen by the target's name): the segment
// container in native and JPEG form with the segments every family shares, the IR-Brisavo file
// class with every segment it knows used as a loader would (pixels, photo, placement, calibration
// and temperatures of every pixel), each followed by a rewrite read back, and the plane coder,
// whose decoded planes must come back unchanged through the encoder.
#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloTypeTCRViroka.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRImageBrisavoFile.h"
#include "kalo/formats/tcr/TCRMessage.h"
#include "kalo/formats/tcr/TCRPlaneCodec.h"
#include "kalo/formats/tcr/TCRSegmentFile.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "win/File.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::tcr;

volatile double g_sink;

[[maybe_unused]] void Touch(const CString& text)
{
    unsigned sum = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        sum += static_cast<unsigned char>(text[i]);
    g_sink = sum;
}

template <class T> T* As(const SegmentPtr& segment)
{
    return dynamic_cast<T*>(static_cast<IDataSegment*>(segment));
}

// Every entry loaded on its own, so one bad segment does not hide the others.
[[maybe_unused]] SegmentList LoadEach(CTCRSegmentFile& file)
{
    for (const auto& entry : file.GetEntries())
    {
        const int type = entry.type;
        fuzz::Attempt([&] { file.LoadSegments(type, type); });
        fuzz::Attempt([&] { file.FindSegment(type); });
    }
    SegmentList loaded;
    for (const auto& entry : file.GetEntries())
        if (entry.segment)
            loaded.push_back(entry.segment);
    return loaded;
}

[[maybe_unused]] void UseNotations(CTCRSegmentFile& file)
{
    CRefcountPtr<IKaloNotationsLoader> notations;
    if (file.ReadNotations(notations) && notations)
    {
        Touch(BuildNotationsMessage(*notations));
        for (size_t i = 0; i < 64; ++i)
        {
            CString name;
            int kind = 0;
            if (!notations->GetItem(i, &name, &kind))
                break;
            Touch(name);
            CString value;
            for (size_t j = 0; j < 64 && notations->GetItemValue(i, j, &value, &kind); ++j)
                Touch(value);
        }
    }
    Touch(file.GetTextByName("Comments"));
}

// Writes the segments as a native file and reads that back: the writer must produce what the
// reader accepts, every segment's payload exactly GetSize bytes long.
template <class Reader> void Rewrite(SegmentList list, int bigEndian)
{
    if (list.empty())
        return;
    CMemFile out;
    bool written = false;
    fuzz::Attempt(
        [&]
        {
            CTCRSegmentFileWriter writer(out, 0, bigEndian);
            writer.Write(list);
            written = true;
        });
    if (!written)
        return;
    out.SeekToBegin();
    Reader back(out);
    // Segments without bytes (a payload wholly beyond the end of its file) take no place.
    size_t expected = 0;
    for (const SegmentPtr& segment : list)
        expected += segment->GetSize() > 0 ? 1 : 0;
    if (back.GetEntries().size() != expected)
        std::abort();
    LoadEach(back);
}

[[maybe_unused]] void UseBrisavo(CTCRImageBrisavoFile& file)
{
    fuzz::Attempt([&] { file.CheckFamily(); });
    fuzz::Attempt([&] { file.IsDoubledResolution(); });
    UseNotations(file);
    SegmentList loaded = LoadEach(file);

    CDataSegmentYPixelData* pixels = nullptr;
    CDataSegmentImageInfo* image = nullptr;
    CDataSegmentImageCoefficients* coefficients = nullptr;
    SegmentList kept;
    for (const SegmentPtr& segment : loaded)
    {
        if (!pixels)
            pixels = As<CDataSegmentYPixelData>(segment);
        if (!image)
            image = As<CDataSegmentImageInfo>(segment);
        if (!coefficients)
            coefficients = As<CDataSegmentImageCoefficients>(segment);
        if (auto* photo = As<CDataSegmentControlImage>(segment))
        {
            fuzz::UseBitmap(photo->GetBitmap());
            const auto mode = photo->GetCanvasMode(file.GetImageWidth(), file.GetImageHeight());
            g_sink = mode->m_canvasWidth + mode->m_areaHeight;
            continue; // never written
        }
        kept.push_back(segment);
    }

    // The thermogram a loader would make, converted pixel by pixel.
    if (pixels && !pixels->GetHighPlane().empty())
    {
        auto thermo = CThermo::Create();
        thermo->m_width = pixels->GetColumns();
        thermo->m_height = pixels->GetRows();
        if (image)
        {
            thermo->m_emissivity = image->GetEmissivity();
            thermo->m_ambient = image->GetAmbient();
        }
        if (coefficients)
            thermo->m_calibrationTable = CreateBrisavoTransformerIndex(*coefficients);
        if (thermo->AllocRawData())
        {
            const int stride = thermo->RawDataWidth();
            for (int y = 0; y < thermo->m_height; ++y)
                for (int x = 0; x < thermo->m_width; ++x)
                    thermo->m_raw[static_cast<size_t>(y) * stride + x] = pixels->GetRaw(y, x);
            std::vector<double> out(static_cast<size_t>(thermo->m_width) * thermo->m_height);
            const RECT all{0, 0, thermo->m_width, thermo->m_height};
            TCRRawToTemperature(thermo, out.data(), thermo->m_width, &all);
            double sum = 0;
            for (double v : out)
                sum += v;
            const double raw = pixels->GetRaw(0, 0);
            const double signal = TCRRawToSignal(thermo, &raw);
            const double temperature = TCRSignalToTemperature(thermo, &signal);
            const double back = TCRTemperatureToSignal(thermo, &temperature);
            g_sink = sum + TCRSignalToRaw(thermo, &back);
        }
    }
    Rewrite<CTCRImageBrisavoFile>(kept, file.IsBigEndian());
}
// A Viroka picture loaded as the registered type and used as a program would (ranges, render,
// every pixel's temperature), its photo, placement and annotations, then saved and read back.
[[maybe_unused]] void UseViroka(const uint8_t* data, size_t size)
{
    static const std::string dir = fuzz::ProgramWorkDir("viroka_fuzz");
    const std::string path = dir + "/input.tc2";
    const std::string again = dir + "/again.tc2";
    fuzz::WriteInput(path, data, size);
    CKaloType* type = CKalo::GetType(CKaloTypeTCRViroka::kId);
    if (!type)
        std::abort();
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (type->Load(thermo, CString(path.c_str()), CKaloType::lfPixels))
    {
        fuzz::UseThermogram(thermo);
        if (type->Save(thermo, CString(again.c_str()), nullptr))
        {
            CRefcountPtr<CThermo> back = CThermo::Create();
            if (!type->Load(back, CString(again.c_str()), CKaloType::lfPixels) || back->m_width != thermo->m_width ||
                back->m_height != thermo->m_height)
                std::abort();
        }
    }
    CFile file;
    if (file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
    {
        fuzz::Attempt([&] { g_sink = type->GetFileVisualCapabilities(file); });
        fuzz::Attempt(
            [&]
            {
                std::unique_ptr<CDIBWrapper> photo(type->LoadVisualImage(file));
                if (photo)
                    fuzz::UseBitmap(photo.get());
            });
        fuzz::Attempt(
            [&]
            {
                CKaloVisualLayerInfo info;
                g_sink = type->GetVisualLayerInfo(file, &info) + info.m_kaloRectRight;
            });
    }
    IKaloNotationsLoader* notations = nullptr;
    if (type->LoadNotations(CString(path.c_str()), &notations) && notations)
    {
        Touch(BuildNotationsMessage(*notations));
        notations->Release();
    }
    std::remove(path.c_str());
    std::remove(again.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& target = fuzz::TargetName();
    if (target == "tcr_plane_codec")
    {
        // Width and height from the first two bytes, then the coded plane.
        if (size < 2 || data[0] == 0 || data[1] == 0)
            return 0;
        const int width = data[0], height = data[1];
        std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
        tcr::DecodePlane(data + 2, size - 2, width, height, plane.data());
        const auto encoded = tcr::EncodePlane(plane.data(), width, height);
        std::vector<uint8_t> again(plane.size(), 0xAA);
        tcr::DecodePlane(encoded.data(), encoded.size(), width, height, again.data());
        if (width >= 2 && again != plane)
            std::abort();
        return 0;
    }
    if (target == "tcr_viroka")
    {
        UseViroka(data, size);
        return 0;
    }
    static const std::string dir = fuzz::MakeWorkDir("tcr_fuzz");
    const std::string path = dir + "/input.tc2";
    fuzz::WriteInput(path, data, size);
    fuzz::Attempt(
        [&]
        {
            if (target == "tcr_brisavo_file")
            {
                CTCRImageBrisavoFile file{CString(path.c_str())};
                UseBrisavo(file);
                return;
            }
            CTCRSegmentFile file{CString(path.c_str())};
            UseNotations(file);
            fuzz::Attempt([&] { file.IsDoubledResolution(); });
            LoadEach(file);
            SegmentList raw;
            fuzz::Attempt([&] { file.ReadAllRaw(raw); });
            Rewrite<CTCRSegmentFile>(raw, file.IsBigEndian());
        });
    std::remove(path.c_str());
    return 0;
}
