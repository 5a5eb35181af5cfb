#pragma once
// The readers of NEC files: SIT and SIX files (a 1024-byte header, 16-bit pixels, the calibration
// table and a chain of extra blocks with a photo and a voice comment) and NEC JPEG pictures (a
// thermal header in APP10, pixels in APP11 segments). CKaloNecReader picks the reader by the
// file's extension. Format violations and short reads throw the framework's archive exception
// (badIndex) naming the file.

#include "basalt/UserData.h"
#include "win/File.h"
#include "win/String.h"
#include "win/Types.h"
#include "win/WaveDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{

class CThermo;
class CDIBWrapper;
struct CKaloVisualLayerInfo;

// The model name of an NEC Avio camera ("F30", "G100", ...), kept with its thermograms.
class CKaloTypeNECUserData : public IUserData
{
public:
    explicit CKaloTypeNECUserData(const CString& model) : m_model(model) {}
    IUserData* Clone() const override { return new CKaloTypeNECUserData(m_model); }
    CString m_model;
};

// A voice comment: the PCM format and the samples. The caller owns it.
struct CNecSoundRecord
{
    WAVEFORMATEX format{};
    std::vector<BYTE> samples;
    DWORD position = 0; // where playback stands, for the consumer
    CNecSoundRecord* self = nullptr;
};

// A number truncated toward zero into a 16-bit header field; NaN gives 0, out-of-range values
// stop at the field's ends.
uint16_t NecField16(double value, bool isSigned);

// Replaces the thermogram's user data (null removes it).
void AttachNecUserData(CThermo* thermo, IUserData* data);

class CKaloNecFileReader
{
public:
    enum EReadFlags : unsigned
    {
        rfPixels = 1
    };

    virtual ~CKaloNecFileReader() = default;
    // The camera id (0: not this format); never throws for a short header.
    virtual int ReadHeader(bool* voice, bool* photo) = 0;
    virtual void Read(unsigned flags, bool loadCalibration, CThermo* thermo) = 0;
    virtual void UpdateFile(const CThermo* thermo) = 0;
    virtual CDIBWrapper* LoadVisualImage() = 0;
    virtual int GetVisualLayerGeometry(CKaloVisualLayerInfo* info) = 0;
    virtual CNecSoundRecord* LoadVoiceComment() = 0;
};

class CKaloNecReaderSIT : public CKaloNecFileReader
{
public:
    static constexpr size_t kHeaderSize = 1024;

    // Reads from the file's current position; swap: header and table are big-endian.
    CKaloNecReaderSIT(CFile& file, bool swap) : m_file(file), m_swap(swap) {}

    int ReadHeader(bool* voice, bool* photo) override;
    void Read(unsigned flags, bool loadCalibration, CThermo* thermo) override;
    void UpdateFile(const CThermo* thermo) override;
    CDIBWrapper* LoadVisualImage() override;
    int GetVisualLayerGeometry(CKaloVisualLayerInfo* info) override;
    CNecSoundRecord* LoadVoiceComment() override;

    // Writes a whole SIT file at the current position from a header in the file's byte order
    // (its model text and the bytes nobody interprets are kept). temperatures, when given, are
    // the image's temperatures in the current unit, width values per row.
    void WriteFile(uint8_t* header, const CThermo* thermo, const double* temperatures);

    // Camera id and model number of a model text; 0 and 0 for one that is not NEC's.
    static int DecodeModel(const uint8_t* header, int* modelNumber);

private:
    [[noreturn]] void Fail() const;
    void ReadHeaderBlock(uint8_t* header);
    // Positions the file after the header of the first extra block of the type.
    void FindExtraBlock(int type);

    CFile& m_file;
    bool m_swap;
};

class CKaloNecReaderJPG : public CKaloNecFileReader
{
public:
    static constexpr size_t kHeaderSize = 2118;

    explicit CKaloNecReaderJPG(CFile& file) : m_file(file), m_start(file.GetPosition()) {}

    int ReadHeader(bool* voice, bool* photo) override;
    void Read(unsigned flags, bool loadCalibration, CThermo* thermo) override;
    void UpdateFile(const CThermo* thermo) override;
    CDIBWrapper* LoadVisualImage() override { return nullptr; }
    int GetVisualLayerGeometry(CKaloVisualLayerInfo* info) override;
    CNecSoundRecord* LoadVoiceComment() override { return nullptr; }

    // Camera id of the model text (39 or 40; 0 when not NEC's) and the matched model name.
    static int DecodeModel(const uint8_t* header, CString* name);

private:
    [[noreturn]] void Fail() const;
    // Walks the segments from the current position to the next of the marker: true with the file
    // at its payload, the payload length and the segment's end.
    bool FindSegment(uint8_t marker, uint32_t* payload, ULONGLONG* end);
    // FF D8 at the start and the APP10 header read; false when either is missing.
    bool ReadThermalHeader(uint8_t* header, ULONGLONG* payloadAt, ULONGLONG* end);

    CFile& m_file;
    ULONGLONG m_start;
};

// The reader of an open file: the JPEG reader for the extension "jpg" (any case), the SIT reader
// otherwise.
class CKaloNecReader : public CKaloNecFileReader
{
public:
    CKaloNecReader(CFile& file, bool swap);

    int ReadHeader(bool* voice, bool* photo) override { return m_reader->ReadHeader(voice, photo); }
    void Read(unsigned flags, bool loadCalibration, CThermo* thermo) override
    {
        m_reader->Read(flags, loadCalibration, thermo);
    }
    void UpdateFile(const CThermo* thermo) override { m_reader->UpdateFile(thermo); }
    CDIBWrapper* LoadVisualImage() override { return m_reader->LoadVisualImage(); }
    int GetVisualLayerGeometry(CKaloVisualLayerInfo* info) override { return m_reader->GetVisualLayerGeometry(info); }
    CNecSoundRecord* LoadVoiceComment() override { return m_reader->LoadVoiceComment(); }

private:
    std::unique_ptr<CKaloNecFileReader> m_reader;
};

} // namespace quarnet
