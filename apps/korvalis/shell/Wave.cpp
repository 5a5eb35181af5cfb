/*
 * Collects sound blocks under one PCM format and writes them out as a RIFF WAVE file. SetFormat
 * empties the block list, so it belongs before recording, not between blocks. Save computes all
 * sizes first, writes through RiffWriter into a temporary sibling file, patches two header values,
 * closes the file and only then commits it under the target name. Inside Save a failing step
 * travels as a thrown int that holds the result code; library exceptions are deleted where they
 * are caught.
 */
#include "korvalis/shell/Wave.h"

#include "korvalis/shell/WaveInDevice.h"
#include "korvalis/shell/WaveOutDevice.h"

#include "basalt/TempSiblingFile.h"
#include "win/File.h"
#include "win/FileSystem.h"

namespace quarnet
{
// Takes over the buffer. The counts are stored unchecked, and Save reads numBytes bytes from the
// buffer, so it must hold at least that many.
CWaveBlock::CWaveBlock(std::unique_ptr<char[]> samples, DWORD numBytes, DWORD numSamples)
    : m_samples(std::move(samples)), m_numBytes(numBytes), m_numSamples(numSamples)
{
}

CWave::CWave()
{
    // 11025 samples per second, 8-bit mono.
    m_format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
}

CWave::~CWave()
{
    // Cleared before the devices are stopped, so nothing raised by stopping them can reach the
    // notification object through this wave.
    m_notify = nullptr;
    // Buffers still queued carry this wave as their user data; the devices let go of them so
    // that their later notifications are dropped instead of reaching a deleted wave.
    if (m_playing > 0 && m_outDevice)
        m_outDevice->Close();
    if (m_beingRecorded && m_inDevice)
        m_inDevice->Stop();
}

// Both checks come before the first change, so a refused format leaves the blocks and the old
// format alone.
BOOL CWave::SetFormat(const WAVEFORMATEX& format)
{
    const DWORD rate = format.nSamplesPerSec;
    if (rate != 11025 && rate != 22050 && rate != 44100)
        return FALSE;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return FALSE;
    // Blocks carry no format of their own; any kept from before would be interpreted in the new
    // format.
    DeleteAllBlocks();
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = format.nChannels;
    m_format.nSamplesPerSec = rate;
    m_format.nBlockAlign = format.nBlockAlign;
    m_format.wBitsPerSample = format.wBitsPerSample;
    // Derived here instead of copied from the caller: 22050 samples per second with a block
    // alignment of 4 gives 88200.
    m_format.nAvgBytesPerSec = rate * format.nBlockAlign;
    m_format.cbSize = 0;
    return TRUE;
}

DWORD CWave::GetNumSamples() const
{
    DWORD total = 0;
    for (const auto& block : m_blocks)
        total += block->GetNumSamples();
    return total;
}

// 16 bits give 2 and 8 bits give 1; fewer than 8 would divide to 0 and are raised to 1.
DWORD CWave::BytesPerSample() const
{
    const DWORD bytes = m_format.wBitsPerSample / 8u;
    return bytes ? bytes : 1;
}

namespace
{
// Writes a little-endian RIFF layout through a CFile; every failure throws the result code
// Save reports for that step.
class RiffWriter
{
public:
    // Only a reference is kept, so the file must outlive the writer.
    explicit RiffWriter(CFile& file) : m_file(file) {}

    // Turns a library exception into the caller's result code. The exception object must be
    // deleted here because only the int travels on.
    void Bytes(const void* data, size_t size, int failure)
    {
        try
        {
            m_file.Write(data, static_cast<UINT>(size));
        }
        catch (CException* e)
        {
            e->Delete();
            throw failure;
        }
    }
    // The array type admits only four-letter tags plus their terminator, and the terminator is not
    // written.
    void Tag(const char (&tag)[5], int failure) { Bytes(tag, 4, failure); }
    void U16(WORD v, int failure)
    {
        // Splitting by shifts makes the byte order independent of the machine: 0x1234 is written
        // as 34 12.
        const BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
        Bytes(b, 2, failure);
    }
    void U32(DWORD v, int failure)
    {
        const BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                           static_cast<BYTE>(v >> 24)};
        Bytes(b, 4, failure);
    }
    ULONGLONG Position()
    {
        try
        {
            return m_file.GetPosition();
        }
        catch (CException* e)
        {
            e->Delete();
            throw int(MMIOERR_CANNOTSEEK);
        }
    }
    // Replaces the 4 bytes at `offset` and comes back to where writing stopped.
    void PatchU32(ULONGLONG offset, DWORD v)
    {
        ULONGLONG here;
        try
        {
            here = m_file.GetPosition();
            m_file.Seek(static_cast<LONGLONG>(offset), CFile::begin);
        }
        catch (CException* e)
        {
            e->Delete();
            throw int(MMIOERR_CANNOTSEEK);
        }
        U32(v, MMIOERR_CANNOTWRITE);
        try
        {
            m_file.Seek(static_cast<LONGLONG>(here), CFile::begin);
        }
        catch (CException* e)
        {
            e->Delete();
            throw int(MMIOERR_CANNOTSEEK);
        }
    }

private:
    CFile& m_file;
};
} // namespace

int CWave::Save(const CString& path) const
{
    // Everything the RIFF sizes can express: the "data" bytes plus the chunks before them.
    ULONGLONG dataBytes = 0;
    // Summed in 64 bits, so that a total beyond 4 GB is noticed by the check below instead of
    // wrapping around.
    for (const auto& block : m_blocks)
        dataBytes += block->GetNumBytes();
    const bool pcm = m_format.wFormatTag == WAVE_FORMAT_PCM;
    // The two extra bytes hold the count of extra format bytes, which is written only for a format
    // other than PCM.
    const DWORD fmtBytes = pcm ? 16 : 18;
    // The terms are the "WAVE" tag, then the "fmt ", "fact" and "data" chunks with their 8-byte
    // headers. PCM with 1001 data bytes gives 4 + 24 + 12 + 8 + 1001 + 1 = 1050; the file is 8
    // bytes longer, for the "RIFF" tag and this size itself.
    const ULONGLONG riffBytes = 4 + (8 + fmtBytes) + (8 + 4) + (8 + dataBytes + (dataBytes & 1));
    // Refused before any file is created; past this point the casts of both sizes to DWORD lose
    // nothing.
    if (riffBytes > 0xFFFFFFFFull)
        return MMIOERR_CANNOTEXPAND;

    std::unique_ptr<CTempSiblingFile> temp;
    try
    {
        temp = std::make_unique<CTempSiblingFile>(path);
    }
    catch (CException* e)
    {
        e->Delete();
        return SaveCannotCreate;
    }
    if (temp->m_tempPath.IsEmpty())
        return SaveCannotCreate;

    {
        // This scope ends the life of `file` before Commit runs, and `temp`, declared outside it,
        // outlives the open file.
        CFile file;
        if (!file.Open(temp->m_tempPath, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive))
            return SaveCannotCreate;
        try
        {
            RiffWriter riff(file);
            riff.Tag("RIFF", SaveCannotCreate);
            const ULONGLONG riffSize = riff.Position();
            // Placeholder, replaced by riffBytes once all chunks are written.
            riff.U32(0, SaveCannotCreate);
            riff.Tag("WAVE", SaveCannotCreate);

            riff.Tag("fmt ", SaveCannotCreate);
            riff.U32(fmtBytes, SaveCannotCreate);
            riff.U16(m_format.wFormatTag, SaveCannotCreate);
            riff.U16(m_format.nChannels, SaveCannotCreate);
            riff.U32(m_format.nSamplesPerSec, SaveCannotCreate);
            riff.U32(m_format.nAvgBytesPerSec, SaveCannotCreate);
            riff.U16(m_format.nBlockAlign, SaveCannotCreate);
            riff.U16(m_format.wBitsPerSample, SaveCannotCreate);
            if (!pcm)
                riff.U16(0, SaveCannotCreate); // no extra format bytes are kept

            // The sample count is known only once the data is written; patched afterwards.
            riff.Tag("fact", SaveCannotCreate);
            riff.U32(4, SaveCannotCreate);
            // Offset 44 with the 16-byte format chunk: 12 bytes of RIFF header, 24 of "fmt " and 8
            // of "fact" header.
            const ULONGLONG factValue = riff.Position();
            riff.U32(0xFFFFFFFF, SaveCannotCreate);

            // From this tag on a failed write is reported as MMIOERR_CANNOTWRITE instead of
            // SaveCannotCreate.
            riff.Tag("data", MMIOERR_CANNOTWRITE);
            // The chunk size leaves out the padding byte, although riffBytes includes it.
            riff.U32(static_cast<DWORD>(dataBytes), MMIOERR_CANNOTWRITE);
            DWORD samples = 0;
            for (const auto& block : m_blocks)
            {
                riff.Bytes(block->GetSamples(), block->GetNumBytes(), MMIOERR_CANNOTWRITE);
                samples += block->GetNumSamples();
            }
            if (dataBytes & 1)
                riff.Bytes("", 1, MMIOERR_CANNOTWRITE); // chunks keep an even length

            riff.PatchU32(riffSize, static_cast<DWORD>(riffBytes));
            riff.PatchU32(factValue, samples);
            try
            {
                // Flushed and closed explicitly, so that a late write error still counts as a
                // failed save before anything is committed.
                file.Flush();
                file.Close();
            }
            catch (CException* e)
            {
                e->Delete();
                throw int(MMIOERR_CANNOTWRITE);
            }
        }
        catch (int failure)
        {
            // Abort closes the file without throwing, which lets the temporary file be deleted
            // afterwards.
            file.Abort();
            return failure; // the temporary file goes with `temp`
        }
    }

    try
    {
        temp->Commit();
    }
    catch (CException* e)
    {
        e->Delete();
        // The complete file was kept under its temporary name; a failed save leaves nothing.
        const CString left = temp->m_tempPath;
        // The name is copied before it is cleared, because the deletion below still needs it.
        temp->m_tempPath.Empty();
        ::DeleteFile(left);
        return SaveCannotCreate;
    }
    return 0;
}
} // namespace quarnet
