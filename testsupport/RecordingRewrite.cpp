/*
 * Splices extra records into a recording at byte level. The frame table at the end gives each
 * frame's start; the frames behind the first are copied item by item with the records put in
 * behind their pixel values, and a stream without frames goes through the same item walk. Jumps
 * and table are filled in only after all frames are copied, since a frame that grows shifts every
 * frame behind it.
 */
#include "testsupport/RecordingRewrite.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace quarnet::test
{
namespace
{
constexpr uint32_t kInt = 2;
constexpr uint32_t kRecordName = 7;
constexpr uint32_t kCompositeBegin = 8;
constexpr uint32_t kPackedRaw = 10;
// Where a frame's jump value lies: behind the "nfjump" name item and the int item's kind and length.
constexpr size_t kJumpValueOffset = 8 + 7 + 8;
constexpr size_t kTableEntry = 32;

// Subtracting from the size, instead of adding to the offset, keeps a huge offset or length from
// wrapping past the check.
void Within(const std::string& bytes, size_t at, size_t size)
{
    if (at > bytes.size() || size > bytes.size() - at)
        throw std::logic_error("the recording ends inside an item");
}

uint64_t Load(const std::string& bytes, size_t at, size_t size)
{
    Within(bytes, at, size);
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

void Store(std::string& bytes, size_t at, uint64_t v, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>(v >> (8 * i));
}

std::string Item(uint32_t kind, const void* data, size_t length)
{
    std::string item(8, '\0');
    Store(item, 0, kind, 4);
    Store(item, 4, length, 4);
    item.append(static_cast<const char*>(data), length);
    return item;
}

// The items with the records added after every "imagebits" record whose value is not a composite.
std::string AddAfterPixelRecords(const std::string& items, const std::string& records)
{
    std::string out;
    bool afterPixelName = false;
    for (size_t at = 0; at < items.size();)
    {
        const auto kind = static_cast<uint32_t>(Load(items, at, 4));
        const auto length = static_cast<size_t>(Load(items, at + 4, 4));
        Within(items, at + 8, length);
        const std::string item = items.substr(at, 8 + length);
        at += 8 + length;
        out += item;
        if (kind == kRecordName)
        {
            // The 10 characters take in the terminating NUL that name items carry, so a longer
            // name that only begins with "imagebits" does not match.
            afterPixelName = item.compare(8, std::string::npos, std::string("imagebits", 10)) == 0;
            continue;
        }
        // A composite's value goes on in the items behind its begin item, so records put here
        // would land inside it.
        if (afterPixelName && kind != kCompositeBegin)
            out += records;
        afterPixelName = false;
    }
    return out;
}
} // namespace

std::string IntRecordBytes(const std::string& name, int32_t value)
{
    return Item(kRecordName, name.c_str(), name.size() + 1) + Item(kInt, &value, 4);
}

std::string AddRecordsAfterPixels(const std::string& recording, const std::string& records)
{
    // The frame table: its offset in the last 8 bytes, then the "nftable" record.
    const auto tableOffset = static_cast<size_t>(Load(recording, recording.size() - 8, 8));
    const std::string tableName = Item(kRecordName, "nftable", 8);
    // A file shorter than 8 bytes has already failed in Load, because the wrapped offset lies past
    // its end. A table offset past the end makes compare throw std::out_of_range, which is itself
    // a std::logic_error.
    if (recording.compare(tableOffset, tableName.size(), tableName) != 0)
        throw std::logic_error("no frame table");
    const size_t valueAt = tableOffset + tableName.size();
    const auto tableKind = static_cast<uint32_t>(Load(recording, valueAt, 4));
    const auto tableLength = static_cast<size_t>(Load(recording, valueAt + 4, 4));
    if (tableKind != kPackedRaw || tableLength == 0 || tableLength % kTableEntry != 0)
        throw std::logic_error("the frame table is packed or empty");
    std::string table = recording.substr(valueAt + 8, tableLength);
    const size_t frames = tableLength / kTableEntry;

    std::vector<size_t> offsets;
    for (size_t k = 0; k < frames; ++k)
        offsets.push_back(static_cast<size_t>(Load(table, k * kTableEntry, 8)));
    // The table's own offset closes the last frame, so frame k spans offsets[k] to offsets[k + 1].
    offsets.push_back(tableOffset);
    std::string out;
    std::vector<size_t> moved;
    for (size_t k = 0; k < frames; ++k)
    {
        if (offsets[k + 1] < offsets[k])
            throw std::logic_error("frames out of order");
        const std::string frame = recording.substr(offsets[k], offsets[k + 1] - offsets[k]);
        moved.push_back(out.size());
        // The first frame is the header frame: nothing in it is an image.
        out += k == 0 ? frame : AddAfterPixelRecords(frame, records);
    }
    moved.push_back(out.size());
    // Jumps count from the frame's own start: with frames of 100, 250 and 80 bytes and 20 bytes
    // added to each of the last two, moved begins 0, 100, 370 and the jumps are 100, 270 and 0.
    for (size_t k = 0; k < frames; ++k)
    {
        // Each jump leads to the next frame; the last one ends the chain.
        Store(out, moved[k] + kJumpValueOffset, k + 1 < frames ? moved[k + 1] - moved[k] : 0, 4);
        // Only the first 8 of an entry's 32 bytes are rewritten; the other 24 stay as they were.
        Store(table, k * kTableEntry, moved[k], 8);
    }
    const size_t newTable = out.size();
    out += tableName + Item(kPackedRaw, table.data(), table.size());
    std::string tail(8, '\0');
    Store(tail, 0, newTable, 8);
    return out + tail;
}

std::string AddRecordsAfterPixelsInStream(const std::string& stream, const std::string& records)
{
    return AddAfterPixelRecords(stream, records);
}
} // namespace quarnet::test
