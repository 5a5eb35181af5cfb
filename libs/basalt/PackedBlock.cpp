/*
 * Packs byte blocks by copying, by storing 16-bit values in few bits, or with zlib, and unpacks
 * them again. Each operation leaves its result in the shared buffer m_data with its length in
 * m_size, so the next one overwrites it. Pack16 and PackZlib fall back to PackRaw when their
 * method does not suit or fails, so the method must be read after packing and stored with the
 * payload. Unpack checks the arguments and chooses the matching reader.
 */
#include "basalt/PackedBlock.h"

#include "basalt/CheckedReader.h"
#include "basalt/ZipStream.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quarnet
{

CPackedBlock::CPackedBlock() = default;

CPackedBlock::~CPackedBlock() = default;

// The buffer may be longer than the current result, so m_size tells how many bytes count. Growing
// can move it, which makes pointers fetched earlier invalid.
unsigned char* CPackedBlock::Reserve(size_t size)
{
    // Grows only: a sequence of frames allocates once its largest frame was seen.
    if (m_data.size() < size)
        m_data.resize(size);
    return m_data.data();
}

void CPackedBlock::PackRaw(const void* data, int size)
{
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    unsigned char* out = Reserve(n);
    if (n > 0)
        std::memcpy(out, data, n);
    m_method = e_Raw;
    m_size = static_cast<int>(n);
}

void CPackedBlock::Pack16(const void* data, int size)
{
    // The header alone takes 8 bytes, so such short input has next to nothing to gain.
    if (size < 10)
    {
        PackRaw(data, size);
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const size_t length = static_cast<size_t>(size);
    // An odd last byte counts as a value with a zero high byte. For 11 bytes, whole is 5 and count
    // is 6, and value(5) reads bytes[10] alone.
    const size_t count = (length + 1) / 2;
    const size_t whole = length / 2;
    auto value = [&](size_t i) -> unsigned { return i < whole ? LoadU16(bytes + 2 * i, false) : bytes[2 * i]; };

    unsigned lo = 0xFFFF, hi = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned v = value(i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Counts the bits needed for the largest offset from the minimum. Values from 1000 to 1005
    // have range 5 and need 3 bits; equal values need 0, and then the header is the whole payload.
    unsigned bits = 0;
    for (unsigned range = hi - lo; range != 0; range >>= 1)
        ++bits;
    if (bits > 14)
    {
        PackRaw(data, size);
        return;
    }

    // Rounds up to whole words: 100 values of 3 bits are 300 bits, so 19 words, and 46 bytes with
    // the header.
    const size_t words = (count * bits + 15) / 16;
    unsigned char* out = Reserve(8 + 2 * words);
    StoreU32(out, static_cast<uint32_t>(length), false);
    StoreU16(out + 4, static_cast<uint16_t>(lo), false);
    StoreU16(out + 6, static_cast<uint16_t>(bits), false);
    unsigned char* next = out + 8;

    // Each word fills from its most significant bit down. A field that does not fit completes the
    // word with its low-order bits; its high-order bits start the next word at the top.
    unsigned word = 0;
    unsigned room = 16;
    if (bits > 0)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const unsigned v = value(i) - lo;
            if (bits <= room)
            {
                room -= bits;
                word |= v << room;
                if (room == 0)
                {
                    StoreU16(next, static_cast<uint16_t>(word), false);
                    next += 2;
                    word = 0;
                    room = 16;
                }
            }
            else
            {
                // With 5-bit values, three of them leave room 1. A fourth value 10110 puts its
                // lowest bit, 0, into this word and the other four, 1011, at the top of the next,
                // leaving room 12. At most 13 bits carry over, so the new word is never full here.
                word |= v & ((1u << room) - 1);
                StoreU16(next, static_cast<uint16_t>(word), false);
                next += 2;
                const unsigned rest = bits - room;
                word = (v >> room) << (16 - rest);
                room = 16 - rest;
            }
        }
        // Stores the last, partly filled word with its unused low bits zero; room 16 means nothing
        // is pending.
        if (room < 16)
        {
            StoreU16(next, static_cast<uint16_t>(word), false);
            next += 2;
        }
    }
    m_method = e_Pack16;
    m_size = static_cast<int>(next - out);
}

void CPackedBlock::PackZlib(const void* data, int size)
{
    const size_t length = size > 0 ? static_cast<size_t>(size) : 0;
    try
    {
        std::vector<unsigned char>& packed = m_zipOut;
        // Cuts off the previous block and leaves room for the unpacked length, which UnpackZlib
        // reads ahead of the compressed stream.
        packed.resize(4);
        StoreU32(packed.data(), static_cast<uint32_t>(length), false);
        if (m_zip)
            m_zip->Reset(&packed);
        else
            m_zip = std::make_unique<ZipStreamWriter>(&packed);
        m_zip->Write(data, length);
        m_zip->Finish();
        // The result must fit m_size, which is an int.
        if (packed.size() > size_t(INT32_MAX))
        {
            PackRaw(data, size);
            return;
        }
        unsigned char* out = Reserve(packed.size());
        std::memcpy(out, packed.data(), packed.size());
        m_method = e_Zlib;
        m_size = static_cast<int>(packed.size());
    }
    catch (CException* e)
    {
        e->Delete();
        // Drops the writer whose work was interrupted, so the next call builds a new one rather
        // than resetting it.
        m_zip.reset();
        PackRaw(data, size);
    }
}

int CPackedBlock::Unpack(int method, const void* payload, int length, size_t maxUnpacked)
{
    // A caller can tighten the limit but not raise it above kMaxUnpackedSize.
    maxUnpacked = std::min(maxUnpacked, kMaxUnpackedSize);
    const auto* p = static_cast<const unsigned char*>(payload);
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (length < 0 || (n > 0 && p == nullptr))
        return 0;
    switch (method)
    {
    case e_Raw:
        PackRaw(payload, length);
        return 1;
    case e_Pack16:
        return Unpack16(p, n, maxUnpacked);
    case e_Zlib:
        return UnpackZlib(p, n, maxUnpacked);
    default:
        return 0;
    }
}

int CPackedBlock::Unpack16(const unsigned char* payload, size_t length, size_t maxUnpacked)
{
    if (length < 8 || length % 2 != 0)
        return 0;
    const size_t unpacked = LoadU32(payload, false);
    const unsigned lo = LoadU16(payload + 4, false);
    const unsigned bits = LoadU16(payload + 6, false);
    // Widths up to 16 are accepted, although Pack16 itself stops at 14.
    if (bits > 16 || unpacked > maxUnpacked)
        return 0;
    const size_t count = (unpacked + 1) / 2;
    const size_t inWords = (length - 8) / 2;
    // A payload too short for all its values is damaged: filling the gap with the minimum would
    // hand on pixels nobody stored.
    if ((uint64_t(count) * bits + 15) / 16 > inWords)
        return 0;

    // Room for whole values: an unpacked length of 11 writes 12 bytes, and m_size then leaves out
    // the extra high byte.
    unsigned char* out = Reserve(count * 2);
    const unsigned char* in = payload + 8;
    if (bits == 0)
    {
        for (size_t i = 0; i < count; ++i)
            StoreU16(out + 2 * i, static_cast<uint16_t>(lo), false);
    }
    else
    {
        // Mirror of the packing: bits come from the top of each word; bits from a later word land
        // above those taken from the earlier one.
        size_t w = 0;
        unsigned word = inWords > 0 ? LoadU16(in, false) : 0;
        unsigned left = 16;
        const unsigned mask = (1u << bits) - 1;
        for (size_t i = 0; i < count; ++i)
        {
            unsigned v;
            if (bits <= left)
            {
                left -= bits;
                v = (word >> left) & mask;
            }
            else
            {
                // Takes the rest of this word as the low bits. In the 5-bit example one bit, 0, is
                // left; the next word gives 1011 from its top, which is shifted up by one to
                // restore 10110.
                v = word & ((1u << left) - 1);
                const unsigned got = left;
                ++w;
                word = LoadU16(in + 2 * w, false);
                left = 16 - (bits - got);
                v |= (word >> left) << got;
            }
            // The next word is loaded only when another value follows; after the last value it
            // could lie beyond the payload.
            if (left == 0 && i + 1 < count)
            {
                ++w;
                word = LoadU16(in + 2 * w, false);
                left = 16;
            }
            StoreU16(out + 2 * i, static_cast<uint16_t>(v + lo), false);
        }
    }
    m_size = static_cast<int>(unpacked);
    return 1;
}

int CPackedBlock::UnpackZlib(const unsigned char* payload, size_t length, size_t maxUnpacked)
{
    if (length < 4)
        return 0;
    const size_t unpacked = LoadU32(payload, false);
    if (unpacked > maxUnpacked)
        return 0;
    try
    {
        ZipStreamReader reader(payload + 4, length - 4);
        // The buffer follows what actually comes out, so a length field alone never sizes it.
        size_t have = 0;
        while (have < unpacked)
        {
            // The first step is at most 65536 bytes and later ones at most what has already come
            // out, so the total goes 65536, 131072, 262144. A false length on a tiny stream
            // therefore costs one small step.
            const size_t step = std::min(unpacked - have, std::max<size_t>(have, 1 << 16));
            // Fetched anew in each round because growing may move the buffer; the bytes already
            // produced are kept.
            unsigned char* out = Reserve(have + step);
            size_t produced = 0;
            reader.Read(out + have, step, &produced);
            have += produced;
            // A short read means that the stream has no more to give, and the length test below
            // then refuses the block.
            if (produced < step)
                break;
        }
        if (have != unpacked)
            return 0;
        m_size = static_cast<int>(unpacked);
        return 1;
    }
    catch (CException* e)
    {
        e->Delete();
        return 0;
    }
}

} // namespace quarnet
