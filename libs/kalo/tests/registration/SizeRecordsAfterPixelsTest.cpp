// Recordings and thermogram documents whose frames say another size after their pixels, and frames
// whose pixel record is damaged, read through every reader with everything the hosts register. The
// frames are NEC, TVS8500, TVS600, DIAS and DIASx thermograms loaded from the readers' seeds and
// written by the sequence writer and the document writer; the size records are added to the bytes. A frame whose
// size differs from the size its pixels were read for is refused, and no read leaves pixels of
// another size or of an earlier frame in the thermogram it read into.
#include "basalt/OStreamBinary.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/DiasCalibration.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"
#include "testsupport/RecordingRewrite.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
struct Reader
{
    const char* name;
    ETPicFileType type;
    const char* corpus; // folder of libs/kalo/fuzz/corpus
    const char* seed;
    const char* extension;
};

const Reader kReaders[] = {
    {"nec", 17, "nec_sit", "model_9100_4x3", "sit"}, {"tvs8500", 3, "avio_tvs8500", "six_by_four", "iri"},
    {"tvs600", 2, "avio_iri", "short", "iri"},       {"dias", 9, "dias", "x1_parameters", "ird"},
    {"diasx", 13, "irdx", "odd_width", "irdx"},
};

constexpr int kFrames = 3;

std::string ReadRecordingBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string SeedPath(const Reader& reader)
{
    return (std::filesystem::path(KALO_FUZZ_CORPUS) / reader.corpus / reader.seed).string();
}

// The seed as a file the reader opens. A DIAS seed is a pair packed in one file (the length of the
// header text, the text, the image), as its fuzz target takes it; its device's calibration goes
// into a calibration folder of the test's own.
std::string SeedFile(const Reader& reader, test::TempDir& dir)
{
    const std::string path = dir.File(std::string(reader.name) + "." + reader.extension);
    const std::string bytes = ReadRecordingBytes(SeedPath(reader));
    if (reader.type != 9)
    {
        WriteBytes(path, bytes);
        return path;
    }
    EXPECT_GE(bytes.size(), 4u);
    const size_t header = std::min<size_t>(bytes.size() - 4, static_cast<unsigned char>(bytes[0]) |
                                                                 (static_cast<unsigned char>(bytes[1]) << 8));
    WriteBytes(dir.File("dias.hdr"), bytes.substr(4, header));
    WriteBytes(path, bytes.substr(4 + header));
    const std::string folder = dir.File("Kali_Dat");
    std::filesystem::create_directories(folder);
    WriteBytes(folder + "/X1.tk1", "[START]\r\nOffset=5\r\n[TKL]\r\n0=1000\r\n100=2000\r\n200=3000\r\n"
                                   "[GRENZEN]\r\nTEMPmin=0\r\nTEMPmax=200\r\nRADMin=1000\r\nRADMax=3000\r\n");
    SetDiasCalibrationFolder(folder.c_str());
    return path;
}

// The seed loaded by its own type, written by the sequence writer as a recording of three frames.
std::string RecordingOf(const Reader& reader, test::TempDir& dir, CRefcountPtr<CThermo>& alone)
{
    alone = CThermo::Create();
    const std::string seed = SeedFile(reader, dir);
    CKaloType* type = CKalo::GetType(reader.type);
    EXPECT_NE(type, nullptr);
    if (!type)
        return std::string();
    EXPECT_TRUE(type->Load(alone, CString(seed.c_str()), CKalo::lfPixels)) << type->GetLastError().GetString();
    const std::string path = dir.File(std::string(reader.name) + ".irs");
    CRefcountPtr<CKaloSqWriter> writer = CKaloSqManager::GetSequenceWriter()->Create(path.c_str());
    EXPECT_TRUE(writer);
    if (!writer)
        return std::string();
    for (int i = 0; i < kFrames; ++i)
        EXPECT_TRUE(writer->Append(alone, nullptr)) << writer->GetLastError().GetString();
    EXPECT_TRUE(writer->Close()) << writer->GetLastError().GetString();
    return ReadRecordingBytes(path);
}

template <class F> bool Succeeds(F&& read)
{
    try
    {
        return read();
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

// The thermogram read into: it holds a frame of the seed's size first, as after an earlier frame of
// a player. Each read that succeeds gives the seed's size and pixels; with `accepted` false every
// read is refused and leaves no pixels behind.
class ReadInto
{
public:
    ReadInto(const CThermo* alone, bool accepted) : m_alone(alone), m_accepted(accepted) {}

    template <class F> void Expect(const char* what, F&& read)
    {
        SCOPED_TRACE(what);
        m_thermo->Assign(m_alone);
        ASSERT_TRUE(m_thermo->AllocRawData());
        const bool succeeded = Succeeds([&] { return read(m_thermo.operator CThermo*()); });
        EXPECT_EQ(m_accepted, succeeded);
        if (succeeded)
        {
            EXPECT_EQ(m_alone->m_width, m_thermo->m_width);
            EXPECT_EQ(m_alone->m_height, m_thermo->m_height);
            ASSERT_NE(m_thermo->m_raw, nullptr);
            const size_t count = size_t(m_alone->RawDataWidth()) * size_t(m_alone->m_height);
            EXPECT_EQ(std::vector<WORD>(m_alone->m_raw, m_alone->m_raw + count),
                      std::vector<WORD>(m_thermo->m_raw, m_thermo->m_raw + count));
        }
        else
            EXPECT_EQ(m_thermo->m_raw, nullptr);
        // What a view reads of every frame: under the sanitizers a size its pixels lack shows.
        double lo = 0, hi = 0;
        m_thermo->CalculateMinMax(lo, hi, 1);
    }

private:
    const CThermo* m_alone;
    bool m_accepted;
    CRefcountPtr<CThermo> m_thermo = CThermo::Create();
};

// Every way a program reads a recording: the sequence reader frame by frame (as a player does) and
// the first frame through the factory (as a thumbnail does).
void ExpectEveryReader(const std::string& path, bool accepted, const CThermo* alone)
{
    CKaloSq::factory* factory = CKaloSqManager::IsSequence(path.c_str());
    ASSERT_NE(factory, nullptr);
    CRefcountPtr<CKaloSq> sequence = factory->Create(path.c_str());
    ASSERT_TRUE(sequence);
    ASSERT_EQ(static_cast<size_t>(kFrames), sequence->GetFrameCount());
    ReadInto reads(alone, accepted);
    for (size_t i = 0; i < sequence->GetFrameCount(); ++i)
        reads.Expect("frame",
                     [&](CThermo* thermo) { return sequence->ReadFrame(i, thermo, CKalo::lfPixels) != FALSE; });
    reads.Expect("first frame",
                 [&](CThermo* thermo) {
                     return factory->LoadFirstFrame(path.c_str(), thermo, CKalo::lfPixels | CKalo::lfPreview) != FALSE;
                 });
}

// The seed thermogram written as a thermogram document.
std::string DocumentOf(const CThermo* alone, const std::string& path)
{
    {
        COStreamBinary out(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CImageStreamWriter writer(&out, TRUE);
        writer.WriteKaloImage(alone);
        writer.Close();
    }
    return ReadRecordingBytes(path);
}

TEST(SizeRecordsAfterPixels, EveryReaderRefusesAFrameWhoseSizeChangesAfterItsPixels)
{
    test::TempDir dir;
    for (const Reader& reader : kReaders)
    {
        SCOPED_TRACE(reader.name);
        CRefcountPtr<CThermo> alone;
        const std::string recording = RecordingOf(reader, dir, alone);
        ASSERT_FALSE(recording.empty());
        ASSERT_TRUE(alone->m_raw);
        const int w = alone->m_width, h = alone->m_height;
        const struct
        {
            const char* name;
            int width, height;
            bool accepted;
        } sizes[] = {
            {"same", w, h, true},          // the size the pixels were read for, said again
            {"larger", 640, 480, false},   // more pixels than were read
            {"wider", w + 1, h, false},    // one column more: rows of another stride
            {"smaller", 1, 1, false},      // fewer: the pixels belong to no frame of this size
            {"taller", w, h * 1000, false} // a height alone
        };
        for (const auto& size : sizes)
        {
            SCOPED_TRACE(size.name);
            const std::string records =
                test::IntRecordBytes("width", size.width) + test::IntRecordBytes("height", size.height);
            const std::string bytes = test::AddRecordsAfterPixels(recording, records);
            const std::string path = dir.File(std::string(reader.name) + "_" + size.name + ".irs");
            WriteBytes(path, bytes);
            if (!size.accepted && size.width == 640)
                test::SaveFuzzSeed("libs/kalo/fuzz/corpus/nec_recording", std::string(reader.name) + "_resized", bytes);
            ExpectEveryReader(path, size.accepted, alone);

            // The same frame as a thermogram document, loaded as the programs' preloaded images load it.
            const std::string document = dir.File(std::string(reader.name) + "_" + size.name + ".zvki");
            WriteBytes(document, test::AddRecordsAfterPixelsInStream(DocumentOf(alone, document), records));
            ReadInto(alone, size.accepted)
                .Expect("document",
                        [&](CThermo* thermo)
                        {
                            CString error;
                            const bool loaded = LoadStreamDocument(document.c_str(), thermo, CKalo::lfPixels, &error);
                            EXPECT_TRUE(loaded || !error.IsEmpty());
                            return loaded;
                        });
        }
    }
}

// A frame whose pixel record is damaged (here: renamed, so that the frame has none) read into the
// thermogram that holds the frame before it: the load is refused instead of keeping that frame's
// pixels, and the frames around it still read.
TEST(SizeRecordsAfterPixels, AFrameWithoutItsPixelsKeepsNoneOfTheFrameBefore)
{
    test::TempDir dir;
    for (const Reader& reader : kReaders)
    {
        SCOPED_TRACE(reader.name);
        CRefcountPtr<CThermo> alone;
        std::string bytes = RecordingOf(reader, dir, alone);
        ASSERT_FALSE(bytes.empty());
        // The second frame's "imagebits" becomes a record no reader knows.
        const size_t first = bytes.find(std::string("imagebits", 10));
        ASSERT_NE(first, std::string::npos);
        const size_t second = bytes.find(std::string("imagebits", 10), first + 1);
        ASSERT_NE(second, std::string::npos);
        bytes[second + 8] = 'z';
        const std::string path = dir.File(std::string(reader.name) + "_damaged.irs");
        WriteBytes(path, bytes);
        test::SaveFuzzSeed("libs/kalo/fuzz/corpus/nec_recording", std::string(reader.name) + "_no_pixels", bytes);

        CKaloSq::factory* factory = CKaloSqManager::IsSequence(path.c_str());
        ASSERT_NE(factory, nullptr);
        CRefcountPtr<CKaloSq> sequence = factory->Create(path.c_str());
        ASSERT_TRUE(sequence);
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        for (size_t i = 0; i < sequence->GetFrameCount(); ++i)
        {
            SCOPED_TRACE(i);
            const bool read = Succeeds([&] { return sequence->ReadFrame(i, thermo, CKalo::lfPixels) != FALSE; });
            EXPECT_EQ(i != 1, read);
            EXPECT_EQ(i != 1, thermo->m_raw != nullptr);
            double lo = 0, hi = 0;
            thermo->CalculateMinMax(lo, hi, 1);
        }
    }
}
} // namespace
} // namespace quarnet
