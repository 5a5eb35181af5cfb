#include "kalo/formats/other/TestoBlocks.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "basalt/SysStreamOnFile.h"
#include "kalo/core/CommonImage.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace quarnet
{

namespace
{

// Bytes left in the file from the current position.
uint64_t Remaining(CFile& file)
{
    const ULONGLONG length = file.GetLength(), position = file.GetPosition();
    return position < length ? length - position : 0;
}

bool ReadBytes(CFile& file, void* buffer, size_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0)
    {
        const UINT chunk = static_cast<UINT>(std::min<size_t>(n, 1u << 30));
        const UINT got = file.Read(out, chunk);
        if (got != chunk)
            return false;
        out += got;
        n -= got;
    }
    return true;
}

bool ReadI32(CFile& file, int32_t& value)
{
    uint8_t b[4];
    if (!ReadBytes(file, b, 4))
        return false;
    value = static_cast<int32_t>(LoadU32(b, false));
    return true;
}

bool ReadU32(CFile& file, uint32_t& value)
{
    uint8_t b[4];
    if (!ReadBytes(file, b, 4))
        return false;
    value = LoadU32(b, false);
    return true;
}

bool ReadF32(CFile& file, float& value)
{
    uint8_t b[4];
    if (!ReadBytes(file, b, 4))
        return false;
    value = LoadF32(b, false);
    return true;
}

bool ReadU8(CFile& file, uint8_t& value)
{
    return ReadBytes(file, &value, 1);
}

// count float32 values; false when the file cannot hold them or they cannot be read.
bool ReadFloats(CFile& file, uint64_t count, std::vector<float>& values)
{
    uint64_t bytes = 0;
    if (!CheckedMul(count, 4, Remaining(file), &bytes))
        return false;
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    if (!ReadBytes(file, raw.data(), raw.size()))
        return false;
    values.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = LoadF32(raw.data() + 4 * i, false);
    return true;
}

// width x height when both are positive, else -1 (the product of two int32 fits an int64).
int64_t PixelCount(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return -1;
    return static_cast<int64_t>(width) * height;
}

} // namespace

int TestoPixelCode(float value)
{
    if (std::isnan(value))
        return 4;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits >= 0x81 && bits <= 0x86)
        return static_cast<int>(bits - 0x80);
    return 0;
}

// --- radiometric image ---

TestoAddonRadImage::TestoAddonRadImage(int32_t width, int32_t height, std::vector<float>&& temperatures)
    : m_width(width), m_height(height), m_temperatures(std::move(temperatures))
{
    FindRange();
}

void TestoAddonRadImage::FindRange()
{
    if (m_temperatures.empty())
        return;
    // The first smallest and the first largest value.
    m_min = m_max = m_temperatures[0];
    for (float v : m_temperatures)
    {
        if (v < m_min)
            m_min = v;
        if (v > m_max)
            m_max = v;
    }
}

bool TestoAddonRadImage::Read(CFile& file, uint64_t size, bool headerOnly)
{
    if (!ReadI32(file, m_width) || !ReadI32(file, m_height))
        return false;
    const int64_t count = PixelCount(m_width, m_height);
    if (count < 0 || size > static_cast<uint64_t>(count) * 4 + 8)
        return false;
    if (headerOnly)
        return true;
    if (!ReadFloats(file, static_cast<uint64_t>(count), m_temperatures))
        return false;
    FindRange();
    return true;
}

bool TestoAddonSRSingleImage::Read(CFile& file, uint64_t size, bool headerOnly)
{
    if (!ReadI32(file, m_width) || !ReadI32(file, m_height))
        return false;
    const int64_t count = PixelCount(m_width, m_height);
    if (count < 0 || size != static_cast<uint64_t>(count) * 4 + 8)
        return false;
    if (headerOnly)
        return true;
    return ReadFloats(file, static_cast<uint64_t>(count), m_values);
}

// --- matrices ---

bool TestoAddonCVMat::Read(CFile& file, uint64_t size, bool)
{
    if (!ReadU32(file, m_n))
        return false;
    if (m_n == 0 || size < 4ull * m_n + 4 || 4ull * m_n > Remaining(file))
        return false;
    m_dims.resize(m_n);
    for (int32_t& d : m_dims)
        if (!ReadI32(file, d))
            return false;
    if (!ReadI32(file, m_t0) || !ReadI32(file, m_t1) || !ReadI32(file, m_t2))
        return false;
    // The data length: the product of the dimensions and of t1 and t2, none of them negative.
    const uint64_t limit = Remaining(file);
    uint64_t length = 1;
    for (int32_t d : m_dims)
        if (d < 0 || !CheckedMul(length, static_cast<uint64_t>(d), UINT64_MAX / 4, &length))
            return false;
    if (m_t1 < 0 || m_t2 < 0 || !CheckedMul(length, static_cast<uint64_t>(m_t1), UINT64_MAX / 4, &length) ||
        !CheckedMul(length, static_cast<uint64_t>(m_t2), UINT64_MAX / 4, &length))
        return false;
    if (size < length + 4ull * m_n + 16 || length > limit)
        return false;
    m_data.resize(static_cast<size_t>(length));
    return ReadBytes(file, m_data.data(), m_data.size());
}

void TestoAddonCVMat::Write(std::vector<uint8_t>& out) const
{
    AppendU32(out, static_cast<uint32_t>(m_dims.size()));
    for (int32_t d : m_dims)
        AppendU32(out, static_cast<uint32_t>(d));
    AppendU32(out, static_cast<uint32_t>(m_t0));
    AppendU32(out, static_cast<uint32_t>(m_t1));
    AppendU32(out, static_cast<uint32_t>(m_t2));
    out.insert(out.end(), m_data.begin(), m_data.end());
}

int TestoAddonCVMat::Compare(const TestoAddonCVMat& other) const
{
    auto order = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    if (int c = order(m_n, other.m_n))
        return c;
    for (size_t i = 0; i < m_dims.size() && i < other.m_dims.size(); ++i)
        if (int c = order(m_dims[i], other.m_dims[i]))
            return c;
    if (int c = order(m_dims.size(), other.m_dims.size()))
        return c;
    for (auto [a, b] : {std::pair{m_t0, other.m_t0}, std::pair{m_t1, other.m_t1}, std::pair{m_t2, other.m_t2}})
        if (int c = order(static_cast<uint32_t>(a), static_cast<uint32_t>(b)))
            return c;
    const size_t common = std::min(m_data.size(), other.m_data.size());
    if (common)
        if (int c = std::memcmp(m_data.data(), other.m_data.data(), common))
            return c < 0 ? -1 : 1;
    return order(m_data.size(), other.m_data.size());
}

// --- object properties ---

bool TestoAddonObjectProperties::Read(CFile& file, uint64_t size, bool)
{
    if (size < kTestoObjectPropertiesSize)
        return false;
    uint8_t text[30];
    if (!ReadF32(file, m_emissivity) || !ReadBytes(file, text, sizeof text))
        return false;
    const void* end = std::memchr(text, 0, sizeof text);
    m_text.assign(reinterpret_cast<const char*>(text),
                  end ? static_cast<const uint8_t*>(end) - text : static_cast<ptrdiff_t>(sizeof text));
    return true;
}

void TestoAddonObjectProperties::Write(std::vector<uint8_t>& out) const
{
    AppendF32(out, m_emissivity);
    out.insert(out.end(), 30, 0);
}

// --- photos ---

TestoAddonPhoto::~TestoAddonPhoto()
{
    delete m_photo;
}

CDIBWrapper* TestoAddonPhoto::TakePhoto()
{
    CDIBWrapper* photo = m_photo;
    m_photo = nullptr;
    return photo;
}

void TestoAddonPhoto::SetPhoto(CDIBWrapper* photo)
{
    delete m_photo;
    m_photo = photo;
}

bool TestoAddonVisBitmap::Read(CFile& file, uint64_t size, bool)
{
    if (size <= 14 || size - 14 > Remaining(file) || size - 14 > SIZE_MAX / 2)
        return false;
    uint8_t fileHeader[14];
    if (!ReadBytes(file, fileHeader, sizeof fileHeader))
        return false;
    const size_t bytes = static_cast<size_t>(size - 14);
    CDIBAllocator* allocator = CThermo::DefaultAllocator().GetDIBAllocator();
    void* block = allocator->Allocate(bytes);
    if (!block)
        AfxThrowMemoryException();
    if (!ReadBytes(file, block, bytes))
    {
        allocator->Free(block);
        return false;
    }
    // The wrapper adopts the block only when it holds the whole DIB its header describes.
    auto photo = std::make_unique<CDIBWrapper>(static_cast<BITMAPINFO*>(block), bytes, allocator);
    if (!photo->GetBits())
    {
        allocator->Free(block);
        return false;
    }
    SetPhoto(photo.release());
    return true;
}

bool TestoAddonJpeg::Read(CFile& file, uint64_t, bool)
{
    try
    {
        CSysStreamOnFile stream(&file, file.GetPosition());
        CCommonImage image;
        image.LoadBitmap(&stream);
        Gdiplus::Bitmap* bitmap = image.GetBitmap();
        if (!bitmap)
            return false;
        auto photo = std::make_unique<CDIBWrapper>(*bitmap, CThermo::DefaultAllocator().GetDIBAllocator());
        if (!photo->GetBits())
            return false;
        SetPhoto(photo.release());
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

// --- device, application text, fusion ---

bool TestoAddonDeviceInfo::Read(CFile& file, uint64_t size, bool)
{
    if (size < 24)
        return false;
    uint8_t name[20];
    if (!ReadU32(file, m_serial) || !ReadBytes(file, name, sizeof name))
        return false;
    m_name.clear();
    for (size_t i = 0; i < 10; ++i)
    {
        const char16_t c = static_cast<char16_t>(LoadU16(name + 2 * i, false));
        if (c == 0)
            break;
        m_name.push_back(c);
    }
    return true;
}

std::u16string ReadTestoString(CFile& file)
{
    uint64_t count = 0;
    for (int i = 0;; ++i)
    {
        uint8_t byte = 0;
        if (i == 5 || !ReadBytes(file, &byte, 1))
            AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
        count |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            break;
    }
    // The count is a signed 32-bit number; a text cannot be longer than what the file holds.
    if (count > INT32_MAX || count > Remaining(file))
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    ReadExactly(file, bytes.data(), bytes.size());
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(LoadU16(bytes.data() + i, false)));
    return text;
}

size_t WriteTestoString(const std::u16string& text, std::vector<uint8_t>& out)
{
    // The prefix holds the byte count, which is what the reader and the cameras' own files use.
    const size_t start = out.size();
    uint64_t count = static_cast<uint64_t>(text.size()) * 2;
    do
    {
        uint8_t byte = static_cast<uint8_t>(count & 0x7F);
        count >>= 7;
        if (count)
            byte |= 0x80;
        out.push_back(byte);
    } while (count);
    for (char16_t c : text)
        AppendU16(out, static_cast<uint16_t>(c));
    return out.size() - start;
}

bool TestoAddonAppEx::Read(CFile& file, uint64_t, bool)
{
    try
    {
        if (!ReadU32(file, m_value))
            return false;
        m_text = ReadTestoString(file);
        return ReadU8(file, m_a) && ReadU8(file, m_b);
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

bool TestoAddonFusion::ReadPoints(CFile& file, Points& points)
{
    uint32_t count = 0;
    if (!ReadU32(file, count) || count > 10)
        return false;
    points.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        float x = 0, y = 0;
        if (!ReadF32(file, x) || !ReadF32(file, y))
            return false;
        points.emplace_back(x, y);
    }
    return true;
}

bool TestoAddonFusion::Read(CFile& file, uint64_t size, bool)
{
    if (!ReadU8(file, m_enabled) || !ReadPoints(file, m_points1) || !ReadPoints(file, m_points2))
        return false;
    if (size < 33 + 8 * (m_points1.size() + m_points2.size()))
        return false;
    return ReadF32(file, m_alpha) && ReadU8(file, m_flagA) && ReadF32(file, m_x) && ReadU8(file, m_flagB) &&
           ReadF32(file, m_y) && ReadU8(file, m_flagC) && ReadF32(file, m_z) && ReadF32(file, m_w) &&
           ReadU8(file, m_flagD);
}

CRefcountPtr<TestoAddon> CreateTestoAddon(int kind)
{
    switch (kind)
    {
    case tbVisBitmap:
        return new TestoAddonVisBitmap;
    case tbDevice:
        return new TestoAddonDeviceInfo;
    case tbJpeg:
        return new TestoAddonJpeg;
    case tbObjectProperties:
        return new TestoAddonObjectProperties;
    case tbRadImage:
        return new TestoAddonRadImage;
    case tbSRSingleImage:
        return new TestoAddonSRSingleImage;
    case tbRCCoefficients:
        return new TestoAddonRCCoefficients;
    case tbRCSampling:
        return new TestoAddonRCSampling;
    case tbAppEx:
        return new TestoAddonAppEx;
    case tbFusion:
        return new TestoAddonFusion;
    default:
        return nullptr;
    }
}

// --- directory ---

TestoBlockDirectory::TestoBlockDirectory(CFile& file) : m_file(file)
{
    file.SeekToBegin();
    uint8_t header[14 + 40];
    if (!ReadBytes(file, header, 14) || header[0] != 'B' || (header[1] != 'M' && header[1] != 'T') ||
        !ReadBytes(file, header + 14, 40))
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
    const int64_t width = static_cast<int32_t>(LoadU32(header + 18, false));
    const int64_t height = static_cast<int32_t>(LoadU32(header + 22, false));
    const int64_t bytesPerPixel = LoadU16(header + 28, false) / 8;
    // Unpadded rows; the pixel-area offset of the file header is not used. A negative area (rows
    // stored top-down) would lead back into the headers: no blocks then.
    const int64_t area = bytesPerPixel * width * height;
    const ULONGLONG length = file.GetLength();
    if (area < 0 || static_cast<uint64_t>(area) > length)
        return;
    uint64_t position = 54 + static_cast<uint64_t>(area);
    // Every bitmap is asked whether it is a Testo file, and the pixels of one whose area counts as
    // empty (fewer than 8 bits a pixel) are walked as blocks: the list ends at a block without a
    // body, which is no block, and after a number of blocks no camera file comes near.
    while (m_entries.size() < kMaxBlocks)
    {
        if (position + 8 > length)
            break;
        file.Seek(static_cast<LONGLONG>(position), CFile::begin);
        uint8_t block[8];
        if (!ReadBytes(file, block, 8))
            break;
        TestoBlockEntry entry;
        entry.kind = static_cast<int32_t>(LoadU32(block, false));
        entry.offset = position + 8;
        const int32_t stored = static_cast<int32_t>(LoadU32(block + 4, false));
        // A derived size that cannot be right (a negative product) points past the file's end:
        // the entry is listed and reading it fails, and the walk ends.
        const uint64_t beyond = length + 1;
        if (entry.kind == tbObjectProperties)
            entry.size = kTestoObjectPropertiesSize;
        else if (entry.kind == tbPairs || entry.kind == tbRadImage)
        {
            uint8_t dims[8];
            if (!ReadBytes(file, dims, 8))
                entry.size = beyond;
            else
            {
                const int64_t count = PixelCount(static_cast<int32_t>(LoadU32(dims, false)),
                                                 static_cast<int32_t>(LoadU32(dims + 4, false)));
                entry.size = count < 0 ? beyond : static_cast<uint64_t>(count) * (entry.kind == tbPairs ? 2 : 4) + 8;
            }
        }
        else
            entry.size = static_cast<uint32_t>(stored);
        if (entry.size == 0)
            break;
        m_entries.push_back(entry);
        position = entry.offset + entry.size;
    }
}

const TestoBlockEntry* TestoBlockDirectory::First(int kind) const
{
    for (const TestoBlockEntry& entry : m_entries)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

CRefcountPtr<TestoAddon> TestoBlockDirectory::Find(int kind, bool headerOnly) const
{
    const TestoBlockEntry* entry = First(kind);
    if (!entry)
        return nullptr;
    CRefcountPtr<TestoAddon> addon = CreateTestoAddon(kind);
    if (!addon)
        return nullptr;
    if (entry->offset > m_file.GetLength())
        return nullptr;
    m_file.Seek(static_cast<LONGLONG>(entry->offset), CFile::begin);
    if (!addon->Read(m_file, entry->size, headerOnly))
        return nullptr;
    return addon;
}

bool TestoBlockDirectory::ReadFixed(int kind, uint8_t* buffer, size_t n) const
{
    const TestoBlockEntry* entry = First(kind);
    if (!entry || entry->size < n || entry->offset > m_file.GetLength())
        return false;
    m_file.Seek(static_cast<LONGLONG>(entry->offset), CFile::begin);
    return ReadBytes(m_file, buffer, n);
}

// --- writing ---

void AppendU8(std::vector<uint8_t>& out, uint8_t value)
{
    out.push_back(value);
}

void AppendU16(std::vector<uint8_t>& out, uint16_t value)
{
    uint8_t b[2];
    StoreU16(b, value, false);
    out.insert(out.end(), b, b + 2);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t b[4];
    StoreU32(b, value, false);
    out.insert(out.end(), b, b + 4);
}

void AppendF32(std::vector<uint8_t>& out, float value)
{
    uint8_t b[4];
    StoreF32(b, value, false);
    out.insert(out.end(), b, b + 4);
}

void AppendF64(std::vector<uint8_t>& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    AppendU32(out, static_cast<uint32_t>(bits));
    AppendU32(out, static_cast<uint32_t>(bits >> 32));
}

void AppendFixedWide(std::vector<uint8_t>& out, const std::u16string& text, size_t characters)
{
    for (size_t i = 0; i < characters; ++i)
        AppendU16(out, i < text.size() ? static_cast<uint16_t>(text[i]) : 0);
}

void AppendTestoFileHeader(std::vector<uint8_t>& out, uint32_t fileSize)
{
    out.push_back('B');
    out.push_back('T');
    AppendU32(out, fileSize);
    AppendU32(out, 0);
    AppendU32(out, 54);
    AppendU32(out, 40);
    out.insert(out.end(), 36, 0);
}

void AppendTestoBlockHeader(std::vector<uint8_t>& out, int32_t kind, uint32_t size)
{
    AppendU32(out, static_cast<uint32_t>(kind));
    AppendU32(out, size);
}

} // namespace quarnet
