#pragma once
// zlib inflation and deflation between memory buffers (zlib format, RFC 1950). Failures are
// thrown as CCustomException with the program's own texts.

#include <cstddef>
#include <memory>
#include <vector>

namespace quarnet
{

// Inflates a zlib stream held in memory. The source is not copied and must outlive the reader.
class ZipStreamReader
{
public:
    ZipStreamReader(const void* source, size_t size);
    ~ZipStreamReader();
    ZipStreamReader(const ZipStreamReader&) = delete;
    ZipStreamReader& operator=(const ZipStreamReader&) = delete;

    // Fills out with up to length bytes; produced receives how many came out, which is less than
    // length only when the compressed stream (or the source) ended.
    void Read(void* out, size_t length, size_t* produced);

    // Bytes produced so far.
    size_t GetTotalOut() const { return m_total; }

private:
    struct State;
    const unsigned char* m_source;
    size_t m_size;
    size_t m_offset = 0;
    std::unique_ptr<State> m_state;
    size_t m_total = 0;
};

// Deflates bytes into a vector (appended to it) at the default compression level.
class ZipStreamWriter
{
public:
    explicit ZipStreamWriter(std::vector<unsigned char>* out);
    // Finishes the stream when Finish was not called; errors are not reported from here.
    ~ZipStreamWriter();
    ZipStreamWriter(const ZipStreamWriter&) = delete;
    ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

    // Feeds bytes to the compressor; its output is appended to the vector as the window fills.
    void Write(const void* data, size_t size);
    // Ends the stream and appends everything still pending. Writing afterwards is not allowed.
    void Finish();
    // Starts a new stream into out, keeping the compressor's memory (a writer used for many small
    // blocks would otherwise spend its time setting zlib up).
    void Reset(std::vector<unsigned char>* out);

    // Bytes consumed so far.
    size_t GetTotalIn() const { return m_total; }

private:
    struct State;
    void Drain();
    std::vector<unsigned char>* m_out;
    std::unique_ptr<State> m_state;
    size_t m_total = 0;
    bool m_finished = false;
};

} // namespace quarnet
