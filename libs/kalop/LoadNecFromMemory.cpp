/*
 * Turns a camera's information block and raw pixels into a filled thermogram. The input is checked
 * before any header field is set; then the raw buffer is allocated and filled row by row, and the
 * value range and the calibration index are stored last. A failure returns 0 with the thermogram's
 * buffers freed.
 */
#include "kalop/LoadNecFromMemory.h"

#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <cmath>
#include <cstring>
#include <new>

namespace quarnet
{
namespace
{
constexpr int kMaxSide = 8192;
constexpr int kNecTypeId = 17;
constexpr int kRSeriesCameraId = 40;
// Used when the block gives no usable value.
constexpr double kDefaultBase = 25.0;
constexpr double kDefaultStep = 0.05;

unsigned U16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

// Puts the bytes together by hand, so the result does not depend on the machine's byte order or on
// alignment. NaN and infinity give the fallback.
double Float(const uint8_t* p, double fallback)
{
    const uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return std::isfinite(value) ? value : fallback;
}
} // namespace

int LoadNecFromMemory(const uint8_t* info, int64_t calibrationIndex, const void* pixels, CThermo* thermo)
{
    if (!thermo)
        return 0;
    thermo->FreeBuffers();
    // A null block gives a size of 0 and is turned away by the size check below.
    const int width = info ? static_cast<int>(U16(info + 128)) : 0;
    const int height = info ? static_cast<int>(U16(info + 130)) : 0;
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        !FindNecCalibrationTable(calibrationIndex))
        return 0;
    thermo->m_typeId = kNecTypeId;
    thermo->m_valueFlags = 5;
    thermo->m_cameraId = kRSeriesCameraId;
    thermo->m_width = width;
    thermo->m_height = height;
    double step = Float(info + 140, kDefaultStep);
    thermo->m_sensitivity = step > 0 ? step : kDefaultStep;
    // Base and step count as a pair: with a step of 0 or less in the block, its base is ignored
    // too and 25.0 with 0.05 is used.
    thermo->m_signalBase = step > 0 ? Float(info + 136, kDefaultBase) : kDefaultBase;
    thermo->m_emissivity = 1.0;
    thermo->m_correctionMode = 0;
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfCorrectionMode;
    SetNecCameraCorrection(thermo, 0, 1.0, 0.0, 0.0, 0.0);
    // Allocation can fail by return value, by a thrown CException or by bad_alloc; all three must
    // end in the same emptied state.
    try
    {
        if (!thermo->AllocRawData())
        {
            thermo->FreeBuffers();
            return 0;
        }
    }
    catch (CException* e)
    {
        e->Delete();
        thermo->FreeBuffers();
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        thermo->FreeBuffers();
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(pixels);
    // A stored row may be wider than the image. The input has no such padding, so the surplus
    // cells are set to 0 and the input pointer moves only with real pixels.
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    for (int y = 0; y < height; ++y)
    {
        WORD* row = thermo->m_raw + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x, in += 2)
            row[x] = static_cast<WORD>(U16(in));
        for (size_t x = static_cast<size_t>(width); x < stride; ++x)
            row[x] = 0;
    }
    StoreRawRange(thermo);
    thermo->m_presence |= CThermo::pfRawMinMax;
    SetNecCalibrationIndex(thermo, static_cast<uint64_t>(calibrationIndex));
    return 1;
}
} // namespace quarnet
