// Recordings of NEC SIT frames in the program's own sequence format, read back frame by frame
// through the program's sequence reader with everything the hosts register: every frame equals
// its SIT file loaded alone. The recordings are the seeds of the recording fuzz target.
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
constexpr int kFramesPerRecording = 3;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every pixel's temperature as the thermogram's type gives it.
std::vector<double> Temperatures(CThermo* thermo)
{
    std::vector<double> values(static_cast<size_t>(thermo->m_width) * thermo->m_height);
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    EXPECT_NE(type, nullptr);
    const RECT all{0, 0, thermo->m_width, thermo->m_height};
    if (type)
        type->RawToTemperature(thermo, values.data(), thermo->m_width, &all);
    return values;
}

// The frame equals the file loaded alone, but for the time stamp each recorded frame was given.
void ExpectSameFrame(CThermo* alone, CThermo* frame, double dateTime)
{
    ASSERT_EQ(alone->m_width, frame->m_width);
    ASSERT_EQ(alone->m_height, frame->m_height);
    EXPECT_EQ(alone->m_typeId, frame->m_typeId);
    EXPECT_EQ(alone->m_cameraId, frame->m_cameraId);
    ASSERT_TRUE(alone->m_raw && frame->m_raw);
    ASSERT_EQ(alone->RawDataWidth(), frame->RawDataWidth());
    const size_t pixels = static_cast<size_t>(alone->RawDataWidth()) * alone->m_height;
    EXPECT_EQ(std::vector<WORD>(alone->m_raw, alone->m_raw + pixels),
              std::vector<WORD>(frame->m_raw, frame->m_raw + pixels));
    EXPECT_EQ(Temperatures(alone), Temperatures(frame));
    EXPECT_DOUBLE_EQ(dateTime, frame->m_dateTime);
}

TEST(NecRecording, EveryFrameOfARecordingEqualsItsSitFileLoadedAlone)
{
    const std::filesystem::path sits = std::filesystem::path(KALO_FUZZ_CORPUS) / "nec_sit";
    const std::filesystem::path recordings = std::filesystem::path(KALO_FUZZ_CORPUS) / "nec_recording";
    test::TempDir dir;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sits))
    {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string sit = dir.File(name + ".sit");
        std::filesystem::copy_file(entry.path(), sit);
        CRefcountPtr<CThermo> alone = CThermo::Create();
        CString error;
        ASSERT_TRUE(CKalo::Load(alone, sit.c_str(), CKalo::lfPixels, &error, nullptr)) << error.GetString();

        // The recording as the recorder writes it: the frame again and again, a second apart, so
        // that a frame read from the wrong place shows.
        const double start = alone->m_dateTime;
        const auto dateOf = [start](size_t frame) { return start + static_cast<double>(frame) / 86400.0; };
        const std::string written = dir.File(name + ".irs");
        {
            CRefcountPtr<CKaloSqWriter> writer = CKaloSqManager::GetSequenceWriter()->Create(written.c_str());
            ASSERT_TRUE(writer);
            for (int i = 0; i < kFramesPerRecording; ++i)
            {
                alone->m_dateTime = dateOf(static_cast<size_t>(i));
                ASSERT_TRUE(writer->Append(alone, nullptr)) << writer->GetLastError().GetString();
            }
            ASSERT_TRUE(writer->Close()) << writer->GetLastError().GetString();
        }
        test::SaveFuzzSeed((recordings).string(), name, ReadBytes(written));

        // The committed seed, read as the program reads a recording.
        const std::string seed = dir.File(name + ".seed.irs");
        ASSERT_TRUE(std::filesystem::exists(recordings / name)) << "no seed of the recording";
        std::filesystem::copy_file(recordings / name, seed);
        CKaloSq::factory* factory = CKaloSqManager::IsSequence(seed.c_str());
        ASSERT_NE(factory, nullptr);
        CRefcountPtr<CKaloSq> sequence = factory->Create(seed.c_str());
        ASSERT_TRUE(sequence);
        ASSERT_EQ(static_cast<size_t>(kFramesPerRecording), sequence->GetFrameCount());
        EXPECT_NEAR(1000.0, sequence->GetFrameInterval(), 1.0);
        // Backwards, as a player stepping back reads them.
        for (size_t i = sequence->GetFrameCount(); i-- > 0;)
        {
            CRefcountPtr<CThermo> frame = CThermo::Create();
            ASSERT_TRUE(sequence->ReadFrame(i, frame, CKalo::lfPixels)) << "frame " << i;
            ExpectSameFrame(alone, frame, dateOf(i));
        }
        CRefcountPtr<CThermo> beyond = CThermo::Create();
        EXPECT_FALSE(sequence->ReadFrame(sequence->GetFrameCount(), beyond, CKalo::lfPixels));
        ++seeds;
    }
    EXPECT_GE(seeds, 3);
}
} // namespace
} // namespace quarnet
