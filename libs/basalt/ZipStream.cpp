/*
 * Compresses and decompresses zlib streams in memory, piece by piece, through a fixed window. The
 * reader copies source bytes into its window and inflates straight into the caller's buffer; it
 * keeps only a pointer, so the source must outlive it. The writer deflates into its window and
 * appends that to a vector whenever it is full and at the end. A writer takes any number of
 * writes, then Finish, and needs Reset before it can start another stream.
 */
#include "basalt/ZipStream.h"

#include "basalt/CustomException.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace quarnet
{

namespace
{
constexpr size_t kWindow = 16384;

[[noreturn]] void ThrowZipError(const char* what, int code)
{
    CString text(what);
    text += "Zip error: ";
    text += zError(code);
    throw new CCustomException(text);
}
} // namespace

struct ZipStreamReader::State
{
    // Zeroed so that zlib uses its default allocator and starts with no input.
    z_stream z{};
    unsigned char window[kWindow];
};

struct ZipStreamWriter::State
{
    z_stream z{};
    unsigned char window[kWindow];
};

ZipStreamReader::ZipStreamReader(const void* source, size_t size)
    : m_source(static_cast<const unsigned char*>(source)), m_size(source ? size : 0), m_state(new State)
{
    const int rc = inflateInit(&m_state->z);
    if (rc != Z_OK)
        ThrowZipError("Error initializing zip stream. ", rc);
}

ZipStreamReader::~ZipStreamReader()
{
    inflateEnd(&m_state->z);
}

void ZipStreamReader::Read(void* out, size_t length, size_t* produced)
{
    z_stream& z = m_state->z;
    unsigned char* next = static_cast<unsigned char*>(out);
    size_t room = length;
    bool ended = false;
    while (room > 0 && !ended)
    {
        // zlib counts its output room in 32 bits.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(room, UINT_MAX));
        z.next_out = next;
        z.avail_out = chunk;
        while (z.avail_out > 0)
        {
            if (z.avail_in == 0)
            {
                const size_t take = std::min(kWindow, m_size - m_offset);
                // Running out of source is not an error here; the caller sees a count below the
                // length asked for.
                if (take == 0)
                {
                    ended = true;
                    break;
                }
                std::memcpy(m_state->window, m_source + m_offset, take);
                m_offset += take;
                z.next_in = m_state->window;
                z.avail_in = static_cast<uInt>(take);
            }
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
            {
                ended = true;
                break;
            }
            // Input and output room are both present at each call, so inflate can always make
            // progress and anything but Z_OK is a real failure.
            if (rc != Z_OK)
                ThrowZipError("Error decompressing zip stream. ", rc);
        }
        // What was not filled is still in avail_out: a chunk of 1000 with 200 left produced 800
        // bytes.
        const size_t done = chunk - z.avail_out;
        next += done;
        room -= done;
    }
    const size_t count = length - room;
    m_total += count;
    if (produced)
        *produced = count;
}

ZipStreamWriter::ZipStreamWriter(std::vector<unsigned char>* out) : m_out(out), m_state(new State)
{
    const int rc = deflateInit(&m_state->z, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        ThrowZipError("Error initializing zip stream. ", rc);
    m_state->z.next_out = m_state->window;
    m_state->z.avail_out = kWindow;
}

ZipStreamWriter::~ZipStreamWriter()
{
    // Finishes a stream the caller left open, so the vector must still exist then. After an
    // explicit Finish the window is empty and the vector is not touched.
    try
    {
        Finish();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (...)
    {
    }
    deflateEnd(&m_state->z);
}

void ZipStreamWriter::Drain()
{
    z_stream& z = m_state->z;
    const size_t have = kWindow - z.avail_out;
    // Without a vector the bytes are dropped, but the window is still made free.
    if (have > 0 && m_out)
        m_out->insert(m_out->end(), m_state->window, m_state->window + have);
    z.next_out = m_state->window;
    z.avail_out = kWindow;
}

void ZipStreamWriter::Write(const void* data, size_t size)
{
    z_stream& z = m_state->z;
    const unsigned char* next = static_cast<const unsigned char*>(data);
    while (size > 0)
    {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
        z.next_in = const_cast<unsigned char*>(next);
        z.avail_in = chunk;
        while (z.avail_in > 0)
        {
            // Output stays in the window until all 16384 bytes are used, so the vector lags behind
            // the writes until Finish.
            if (z.avail_out == 0)
                Drain();
            const int rc = deflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                ThrowZipError("Error compressing zip stream. ", rc);
        }
        next += chunk;
        size -= chunk;
        m_total += chunk;
    }
}

// Each turn empties the window before deflate fills it again, and one more turn after Z_STREAM_END
// brings out the tail. A repeated call starts as ended and adds nothing.
void ZipStreamWriter::Finish()
{
    z_stream& z = m_state->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    bool ended = m_finished;
    for (;;)
    {
        Drain();
        if (ended)
            break;
        const int rc = deflate(&z, Z_FINISH);
        if (rc == Z_STREAM_END)
            ended = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            ThrowZipError("Error compressing zip stream. ", rc);
    }
    m_finished = true;
}

// Reuses zlib's memory and compression level for a new stream. Bytes still in the window are
// discarded, so the previous stream has to be finished first.
void ZipStreamWriter::Reset(std::vector<unsigned char>* out)
{
    const int rc = deflateReset(&m_state->z);
    if (rc != Z_OK)
        ThrowZipError("Error initializing zip stream. ", rc);
    m_out = out;
    m_state->z.next_out = m_state->window;
    m_state->z.avail_out = kWindow;
    m_total = 0;
    m_finished = false;
}

} // namespace quarnet
