#pragma once
// The Testo "bmt" container: a file that starts like a Windows bitmap and carries, behind the
// bitmap's pixel area, a chain of typed blocks (8-byte header: int32 kind, int32 body size). The
// image types list the blocks once (TestoBlockDirectory) and then read the blocks they need by
// kind, through the add-on objects below or as fixed-size bodies. All fields are little-endian.

#include "basalt/RefCount.h"
#include "win/File.h"
#include "win/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarnet
{

class CDIBWrapper;

// Block kinds.
enum ETestoBlockKind : int32_t
{
    tbT880Header = 0,
    tbT880Temperatures = 1,
    tbVisBitmap = 2,
    tbParameters = 3,
    tbCaptureTime = 6,
    tbDevice = 7,
    tbOptics = 11,
    tbJpeg = 13,
    tb890Range = 24,
    tb890Environment = 25,
    tbObjectProperties = 26,
    tbPairs = 27,
    tbRadImage = 28,
    tbSRSingleImage = 41,
    tbRCCoefficients = 43,
    tbRCSampling = 44,
    tbAppEx = 102,
    tbFusion = 106,
    tbT880Date = 54516
};

// Sizes of the fixed blocks.
constexpr size_t kTestoT880HeaderSize = 58;
constexpr size_t kTestoParameterBlockSize = 172;
constexpr size_t kTesto890EnvironmentSize = 28;
constexpr size_t kTestoDeviceBlockSize = 36;
constexpr size_t kTestoOpticsBlockSize = 6;
constexpr size_t kTesto890RangeSize = 8;
constexpr size_t kTestoObjectPropertiesSize = 34;

// The marker a float pixel of a Testo temperature image carries: 0 for an ordinary value, 4 for
// NaN, 1 to 6 for the bit patterns 0x00000081 to 0x00000086 (the smallest positive subnormals).
int TestoPixelCode(float value);

struct TestoBlockEntry
{
    int32_t kind = 0;
    uint64_t size = 0;   // body size as used (derived from the body for kinds 26, 27 and 28)
    uint64_t offset = 0; // file position of the body
};

// The base of the objects that read one block. Reference counted.
class TestoAddon : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual int GetKind() const = 0;
    // Reads the body from the file's current position; size is the entry's size. False when the
    // body does not fit the block's rules or cannot be read.
    virtual bool Read(CFile& file, uint64_t size, bool headerOnly) = 0;
};

class TestoAddonRadImage : public TestoAddon
{
public:
    TestoAddonRadImage() = default;
    // Takes the temperatures over; minimum and maximum as on reading.
    TestoAddonRadImage(int32_t width, int32_t height, std::vector<float>&& temperatures);
    int GetKind() const override { return tbRadImage; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<float> m_temperatures; // degrees Celsius, row by row
    float m_min = 0;
    float m_max = 1000.0f;

private:
    void FindRange();
};

class TestoAddonSRSingleImage : public TestoAddon
{
public:
    int GetKind() const override { return tbSRSingleImage; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<float> m_values;
};

// A matrix of the camera's radiometric calibration.
class TestoAddonCVMat : public TestoAddon
{
public:
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;
    // The body: n, the dimensions, t0, t1, t2, the data.
    void Write(std::vector<uint8_t>& out) const;
    size_t BodySize() const { return 4 * m_dims.size() + 16 + m_data.size(); }
    // -1, 0 or 1: n, the dimensions (signed), t0..t2 (unsigned), then the data bytes.
    int Compare(const TestoAddonCVMat& other) const;
    int32_t Dim(size_t i) const { return i < m_dims.size() ? m_dims[i] : 0; }

    uint32_t m_n = 0;
    std::vector<int32_t> m_dims;
    int32_t m_t0 = 0, m_t1 = 0, m_t2 = 0;
    std::vector<uint8_t> m_data;
};

class TestoAddonRCCoefficients : public TestoAddonCVMat
{
public:
    int GetKind() const override { return tbRCCoefficients; }
};

class TestoAddonRCSampling : public TestoAddonCVMat
{
public:
    int GetKind() const override { return tbRCSampling; }
};

class TestoAddonObjectProperties : public TestoAddon
{
public:
    int GetKind() const override { return tbObjectProperties; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;
    // The emissivity and 30 zero bytes (the text is not written).
    void Write(std::vector<uint8_t>& out) const;

    float m_emissivity = 1.0f;
    std::string m_text;
};

// The photo of a block, as a packed DIB; TakePhoto hands it over.
class TestoAddonPhoto : public TestoAddon
{
public:
    ~TestoAddonPhoto() override;
    CDIBWrapper* TakePhoto();

protected:
    void SetPhoto(CDIBWrapper* photo);
    CDIBWrapper* m_photo = nullptr;
};

class TestoAddonVisBitmap : public TestoAddonPhoto
{
public:
    int GetKind() const override { return tbVisBitmap; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;
};

class TestoAddonJpeg : public TestoAddonPhoto
{
public:
    int GetKind() const override { return tbJpeg; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;
};

class TestoAddonDeviceInfo : public TestoAddon
{
public:
    int GetKind() const override { return tbDevice; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;

    uint32_t m_serial = 0;
    std::u16string m_name;
};

class TestoAddonAppEx : public TestoAddon
{
public:
    int GetKind() const override { return tbAppEx; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;

    uint32_t m_value = 0;
    std::u16string m_text;
    uint8_t m_a = 0, m_b = 0;
};

class TestoAddonFusion : public TestoAddon
{
public:
    typedef std::vector<std::pair<double, double>> Points;

    int GetKind() const override { return tbFusion; }
    bool Read(CFile& file, uint64_t size, bool headerOnly) override;
    static bool ReadPoints(CFile& file, Points& points);

    uint8_t m_enabled = 0;
    Points m_points1; // infrared image
    Points m_points2; // photo
    float m_alpha = 0, m_x = 0, m_y = 0, m_z = 0, m_w = 0;
    uint8_t m_flagA = 0, m_flagB = 0, m_flagC = 0, m_flagD = 0;
};

// A new add-on object for the kinds that have one, else null.
CRefcountPtr<TestoAddon> CreateTestoAddon(int kind);

// The length-prefixed UTF-16LE text of the application block: the prefix counts bytes in 7-bit
// groups, low group first. Read throws the archive exception (badIndex) on a prefix longer than
// five bytes or a text cut short.
std::u16string ReadTestoString(CFile& file);
// Appends the prefix (the byte count, 2 per character) and the text; returns the bytes appended.
size_t WriteTestoString(const std::u16string& text, std::vector<uint8_t>& out);

// The blocks of an open file.
class TestoBlockDirectory
{
public:
    // The most blocks listed; the rest of a longer chain is ignored.
    static constexpr size_t kMaxBlocks = 4096;

    // Lists the blocks from the file's start. Throws the archive exception (badIndex, naming the
    // file) when the file is not a Testo container.
    explicit TestoBlockDirectory(CFile& file);

    const std::vector<TestoBlockEntry>& Entries() const { return m_entries; }
    // The first entry of a kind, or null.
    const TestoBlockEntry* First(int kind) const;
    bool Has(int kind) const { return First(kind) != nullptr; }
    // The first block of the kind read by its add-on object; null when there is none, the kind
    // has no object or reading fails.
    CRefcountPtr<TestoAddon> Find(int kind, bool headerOnly = false) const;
    template <class T> CRefcountPtr<T> FindAs(int kind, bool headerOnly = false) const
    {
        CRefcountPtr<TestoAddon> addon = Find(kind, headerOnly);
        return CRefcountPtr<T>(dynamic_cast<T*>(static_cast<TestoAddon*>(addon)));
    }
    // The first n bytes of the first block of the kind, when its size is at least n and they can
    // be read; false otherwise.
    bool ReadFixed(int kind, uint8_t* buffer, size_t n) const;
    CFile& File() const { return m_file; }

private:
    CFile& m_file;
    std::vector<TestoBlockEntry> m_entries;
};

// The start of a file written by this system: "BT", the file size, 0, 54, and a 40-byte
// information header holding only biSize.
void AppendTestoFileHeader(std::vector<uint8_t>& out, uint32_t fileSize);
void AppendTestoBlockHeader(std::vector<uint8_t>& out, int32_t kind, uint32_t size);
void AppendU8(std::vector<uint8_t>& out, uint8_t value);
void AppendU16(std::vector<uint8_t>& out, uint16_t value);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendF32(std::vector<uint8_t>& out, float value);
void AppendF64(std::vector<uint8_t>& out, double value);
// The text as 16 UTF-16 characters, cut at 16 and NUL-padded (device block).
void AppendFixedWide(std::vector<uint8_t>& out, const std::u16string& text, size_t characters);

} // namespace quarnet
