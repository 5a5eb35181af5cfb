#pragma once
// What the SAT2 files (and the SAT JPEG and CCD2 files after them) share: the camera type codes
// and their identification, the user data that keeps a thermogram's code, the 128-byte file header
// with its block descriptors, the frame geometry of each code and the two ram-back layouts of the
// radiometric parameters.

#include "basalt/UserData.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CFile;

namespace quarnet
{

class CThermo;
struct SatParameters;

// The camera type code (1 .. 12) of a header's first four bytes; 0 when unknown.
int SatCameraType(const uint8_t* header);
// The code of a serial number text (16 bytes or up to its NUL).
int SatSerialCameraType(const char* serial, size_t length);
// The camera id of a code; 0 for an unknown code.
int SatCameraFromType(int code);
// The model text of a code ("---" when unknown).
CString SatCameraTypeName(int code);
// The magic written for a code.
void SatCameraMagic(int code, uint8_t* magic);
// The code of a thermogram: its user data's, else its serial number's; 0 without either.
int SatThermogramCameraType(const CThermo* thermo);

class SatKaloUserData : public IUserData
{
public:
    explicit SatKaloUserData(int code) : m_code(code) {}
    IUserData* Clone() const override { return new SatKaloUserData(m_code); }
    int m_code;
};

struct SatBlockDescriptor
{
    uint32_t kind = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct SatFileHeader
{
    static constexpr int kSize = 128;
    static constexpr int kMaxDescriptors = 16;
    uint8_t bytes[kSize] = {};
    std::vector<SatBlockDescriptor> descriptors;
};

// Reads the header at 0 and up to 16 descriptors; true when at least one descriptor was read.
bool ReadSatFileHeader(CFile& file, SatFileHeader& header);

struct SatFrameGeometry
{
    int frameWidth = 0, frameHeight = 0;
    int x0 = 0, y0 = 0;
    int width = 0, height = 0;
    int step = 1;
    int photoFrameWidth = 0, photoFrameHeight = 0;
    int photoX0 = 0, photoY0 = 0;
    int photoWidth = 0, photoHeight = 0;
    int photoFormat = 0; // 0 planar, 1 packed
    int blockKind = 27;
};

// The geometry of a code, or of the whole frame when the first descriptor is of kind 27.
SatFrameGeometry GetSatFrameGeometry(int code, const SatFileHeader& header);
// Shrinks the image to the part the frame holds; false when nothing is left.
bool FitSatFrameGeometry(SatFrameGeometry& geometry);

// The camera's block of radiometric parameters at the start of a radiometric block.
class IRamBackData
{
public:
    virtual ~IRamBackData() = default;
    // Reads at the file's position; false on a short read.
    virtual bool Read(CFile& file) = 0;
    // Writes at the file's position.
    virtual void Write(CFile& file) = 0;
    virtual void GetParameters(SatParameters& parameters) const = 0;
    // Rounds half away from zero and clamps into each field's range.
    virtual void SetParameters(const SatParameters& parameters) = 0;
};

// The layout of a code: the older block below 8, the E8 block from 8 on.
std::unique_ptr<IRamBackData> CreateSatRamBackData(int code);

} // namespace quarnet
