// Feeds arbitrary bytes as a file to one vendor reader (chosen when the target is built): its
// recogniser, its full load and, for FFF data, the photo and the picture-in-picture placement.
// The NEC targets go on after a successful load as a program would (histograms, automatic range,
// rendering, every pixel's temperature), so a reader that lies about its size is caught; the
// svt/svx target opens the input as both sequence kinds and reads every frame.
#include "basalt/DIBWrapper.h"
#include "kalo/core/DIBCreator.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloSqNEC.h"
#include "kalo/formats/flir_nec/KaloTypeFlirAFF.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/formats/flir_nec/KaloTypeNEC.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "kalo/formats/tcr/KaloTypeLumivar.h"
#include "kalo/fuzz/FuzzInput.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = quarnet::fuzz::MakeWorkDir("vendor_fuzz");
    return dir;
}

quarnet::CKaloType& Reader()
{
#if defined(VENDOR_READER_lumivar_pgm)
    static quarnet::CKaloTypeLumivar type;
#elif defined(VENDOR_READER_nec_sit) || defined(VENDOR_READER_nec_jpeg) || defined(VENDOR_READER_nec_svt)
    static quarnet::CKaloTypeNEC type(1);
#elif defined(VENDOR_READER_flir_aff)
    static quarnet::CKaloTypeFlirAFF type;
#else
    static quarnet::CKaloTypeFlirFFF type;
#endif
    return type;
}

// The NEC reader chooses by extension.
const char* InputName()
{
#if defined(VENDOR_READER_nec_jpeg)
    return "/input.jpg";
#elif defined(VENDOR_READER_nec_svt)
    return "/input.svt";
#else
    return "/input";
#endif
}

// What a program does with a loaded thermogram: statistics, the display range, a rendered
// picture and every pixel's temperature.
[[maybe_unused]] void UseLoaded(quarnet::CKaloType& type, quarnet::CThermo* thermo)
{
    using namespace quarnet;
    const int w = thermo->m_width, h = thermo->m_height;
    if (w <= 0 || h <= 0 || !thermo->m_raw)
        return;
    thermo->GetTemperatureHistogram();
    thermo->GetRawHistogram();
    double lo = 0, hi = 0;
    thermo->GetAutoRange(lo, hi);
    thermo->CalculateMinMax(lo, hi, 1);
    std::vector<double> temperatures(static_cast<size_t>(w) * static_cast<size_t>(h));
    const RECT all{0, 0, w, h};
    type.RawToTemperature(thermo, temperatures.data(), w, &all);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            type.GetPixelTemperature(thermo, x, y);
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo);
    PalScale scale(*host);
    scale.DefaultInit();
    host->SetThermo(thermo, nullptr);
    CDIBWrapper dib(w, h, 8, &CDIBWrapper::s_Allocator);
    if (!dib.IsEmpty())
    {
        CRefcountPtr<CDIBCreator> creator(new CDIBCreator);
        creator->CreateDIB(dib, *thermo, scale);
    }
    host->SetThermo(nullptr, nullptr);
}

#if defined(VENDOR_READER_nec_svt)
template <class Factory> void ReadSequence(const std::string& path)
{
    using namespace quarnet;
    Factory factory;
    factory.IsSequenceFile(path.c_str());
    try
    {
        CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
        sequence->GetFrameInterval();
        const size_t count = sequence->GetFrameCount();
        for (size_t i = 0; i < count && i < 8; ++i)
        {
            auto thermo = CThermo::Create();
            try
            {
                sequence->ReadFrame(i, thermo, CKaloType::lfPixels);
                UseLoaded(Reader(), thermo);
            }
            catch (CException* e)
            {
                e->Delete();
            }
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
}
#endif
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + InputName();
    quarnet::fuzz::WriteInput(path, data, size);
#if defined(VENDOR_READER_nec_svt)
    ReadSequence<quarnet::CKaloSqNEC::factory>(path);
    ReadSequence<quarnet::CKaloSqNEC_SVX::factory>(path);
    std::remove(path.c_str());
    return 0;
#endif
    CFile file;
    if (file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
    {
        quarnet::CKaloType& type = Reader();
        type.IsThermoPicture(file, 0);
        file.SeekToBegin();
        auto thermo = quarnet::CThermo::Create();
        const BOOL loaded = type.Load(thermo, file, quarnet::CKaloType::lfPixels);
#if defined(VENDOR_READER_nec_sit) || defined(VENDOR_READER_nec_jpeg)
        if (loaded)
            UseLoaded(type, thermo);
        // The NEC photo and voice operations report damage by their archive exception.
        try
        {
            file.SeekToBegin();
            delete static_cast<quarnet::CKaloTypeNEC&>(type).LoadVoiceComment(file);
        }
        catch (CException* e)
        {
            e->Delete();
        }
        try
        {
            file.SeekToBegin();
            delete type.LoadVisualImage(file);
        }
        catch (CException* e)
        {
            e->Delete();
        }
#else
        (void)loaded;
        file.SeekToBegin();
        delete type.LoadVisualImage(file);
#endif
        file.SeekToBegin();
        quarnet::CKaloVisualLayerInfo info;
        type.GetVisualLayerInfo(file, &info);
        file.Close();
    }
    std::remove(path.c_str());
    return 0;
}
