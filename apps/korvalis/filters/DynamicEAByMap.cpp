/*
 * Keeps per-pixel emissivity and background values in two arrays indexed by the position of the
 * walk. The constructor or LoadValue fills them, the filter's walk reads them through GetValues,
 * and SaveValues writes them out as raw doubles. m_count is the length shared by the arrays
 * present and zero when both are empty, so an empty map ends its walk at once.
 */
#include "korvalis/filters/DynamicEAByMap.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"

#include <cstring>
#include <stdexcept>

namespace quarnet
{
CDynamicEAByMap::CDynamicEAByMap() = default;

CDynamicEAByMap::CDynamicEAByMap(uint64_t count, std::vector<double> emissivity, std::vector<double> background,
                                 const CString& path)
    : m_count(count), m_emissivity(std::move(emissivity)), m_background(std::move(background)), m_path(path)
{
    // The members are tested because the parameters have been moved from. With count 4, four
    // emissivities and no background pass, while three background values throw.
    if ((!m_emissivity.empty() && m_emissivity.size() != count) ||
        (!m_background.empty() && m_background.size() != count))
        throw std::invalid_argument("map arrays of a length other than the number of values");
    if (m_emissivity.empty() && m_background.empty())
        m_count = 0;
}

CDynamicEAByMap::~CDynamicEAByMap() = default;

CString CDynamicEAByMap::GetName() const
{
    return TranslateText("S0057", "Map");
}

bool CDynamicEAByMap::HasEmissivity() const
{
    return !m_emissivity.empty();
}

bool CDynamicEAByMap::HasBackground() const
{
    return !m_background.empty();
}

bool CDynamicEAByMap::IsPositionIndependent() const
{
    // Values are found by position alone, so another visiting order would give pixels the wrong
    // ones; an empty map has none to misplace.
    return IsEmpty();
}

void CDynamicEAByMap::Clear(bool clearEmissivity, bool clearBackground)
{
    // Swapping with a temporary releases the memory, which clear() need not do.
    if (clearEmissivity)
        std::vector<double>().swap(m_emissivity);
    if (clearBackground)
        std::vector<double>().swap(m_background);
    // The count stays while one array remains; back at zero, it lets LoadValue accept an array of
    // another length.
    if (m_emissivity.empty() && m_background.empty())
        m_count = 0;
}

uint64_t CDynamicEAByMap::Begin() const
{
    return 0;
}

uint64_t CDynamicEAByMap::End() const
{
    return m_count;
}

void CDynamicEAByMap::Next(uint64_t& position) const
{
    ++position;
}

void CDynamicEAByMap::GetValues(uint64_t position, CThermo*, int, int, double& emissivity, double& background) const
{
    // Past the end both outputs keep what the caller put in them.
    if (position >= m_count)
        return;
    if (!m_emissivity.empty())
        emissivity = m_emissivity[position];
    if (!m_background.empty())
        background = m_background[position];
}

void CDynamicEAByMap::SaveValues(IOStream* stream) const
{
    // A binary item's length is a 32-bit count; a map too large for one cannot be written.
    const auto write = [&](const char* key, const std::vector<double>& values) {
        if (values.empty())
            return;
        // The limit is 268435455 values, or 2147483640 bytes, so the cast to int below cannot
        // overflow. It is tested before the record's key is written.
        stream->Check(values.size() <= size_t(INT32_MAX) / sizeof(double));
        stream->BeginRecordOut(key);
        stream->WriteBin(values.data(), int(values.size() * sizeof(double)), IOStream::e_PackNone);
    };
    write(kEmissivityKey, m_emissivity);
    write(kBackgroundKey, m_background);
}

bool CDynamicEAByMap::LoadValue(IIStream* stream, const CString& key)
{
    std::vector<double>* values = nullptr;
    if (key == kEmissivityKey)
        values = &m_emissivity;
    else if (key == kBackgroundKey)
        values = &m_background;
    else
        return false;

    // An array that is already filled means the key came twice.
    stream->Check(values->empty());
    const void* data = nullptr;
    int length = 0;
    stream->ReadBin(data, length);
    // 24 bytes make three values; 20 bytes fail, as does an empty item.
    stream->Check(length > 0 && length % int(sizeof(double)) == 0);
    const uint64_t count = uint64_t(length) / sizeof(double);
    // The first array loaded sets the count and the second must match it, whichever key comes
    // first.
    stream->Check(m_count == 0 || count == m_count);
    std::vector<double> loaded(count);
    // Copying bytes puts no demand on the alignment of the stream's buffer.
    std::memcpy(loaded.data(), data, size_t(length));
    *values = std::move(loaded);
    m_count = count;
    return true;
}
} // namespace quarnet
