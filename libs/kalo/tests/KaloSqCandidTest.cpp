// Candid sequences: recognition, frames through the frame table and its one-frame cache, photos,
// the calibration each open sequence keeps, and damaged files.
#include "kalo/types/KaloSqCandid.h"
#include "basalt/DIBWrapper.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoMemberPoint.h"
#include "kalo/tests/support/IrsWriter.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloType.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/candid_sequence";
constexpr double kMillisecond = 1.0 / (24.0 * 60 * 60 * 1000);
constexpr double kStart = 45000.25;

CRefcountPtr<CThermo> Frame(WORD value, double gain = 1.0, const char* serial = "CX9", int width = 4, int height = 3)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = kCalibratedTypeId;
    thermo->m_cameraId = kLinearCameraId;
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_signalBase = gain;
    CopyTextField(serial, thermo->m_serial, CThermo::kSerialSize);
    thermo->AllocRawData();
    for (int i = 0; i < width * height; ++i)
        thermo->m_raw[i] = value;
    return thermo;
}

// n frames of the calibrated type: frame k has the pixel value 100 + k and, with timed, the time
// kStart + 40 ms x k in the table and in its own record.
std::vector<IrsFrame> Frames(int n, bool timed = true, double gain = 1.0)
{
    std::vector<IrsFrame> frames;
    for (int k = 0; k < n; ++k)
    {
        IrsFrame frame;
        frame.thermo = Frame(static_cast<WORD>(100 + k), gain);
        const double time = kStart + k * 40 * kMillisecond;
        frame.thermo->m_dateTime = time;
        frame.time = timed ? time : 0;
        frames.push_back(frame);
    }
    return frames;
}

std::string Write(const TempDir& dir, const char* name, const std::vector<IrsFrame>& frames,
                  const IrsOptions& options = {})
{
    const std::string path = dir.File(name);
    WriteIrsFile(path, CalibratedType(), frames, options);
    return path;
}

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CRefcountPtr<CKaloSq> Open(const std::string& path)
{
    return GetKaloSqCandidFactory().Create(path.c_str());
}

TEST(KaloSqCandidTest, FramesWithTableTimesComeFromTheCacheForTenFrames)
{
    TempDir dir;
    const std::string path = Write(dir, "run.irs", Frames(13));
    SaveFuzzSeed(kCorpus, "thirteen_timed", Bytes(path));
    CRefcountPtr<CKaloSq> sq = Open(path);
    ASSERT_EQ(sq->GetFrameCount(), 13u);
    EXPECT_EQ(sq->GetTitle(), "run");

    const int before = CalibratedTypeLoads();
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    ASSERT_TRUE(sq->ReadFrame(0, thermo, 0));
    EXPECT_EQ(CalibratedTypeLoads(), before + 1);
    EXPECT_EQ(thermo->m_raw[0], 100);

    // Frame 5 is frame 0's pixels with its own time: nothing more is read.
    ASSERT_TRUE(sq->ReadFrame(5, thermo, 0));
    EXPECT_EQ(CalibratedTypeLoads(), before + 1);
    EXPECT_DOUBLE_EQ(thermo->m_dateTime, kStart + 5 * 40 * kMillisecond);
    ASSERT_NE(thermo->m_raw, nullptr);
    EXPECT_EQ(thermo->m_raw[11], 100);
    EXPECT_EQ(thermo->m_width, 4);

    // Frame 12 lies more than ten frames beyond the cached one.
    ASSERT_TRUE(sq->ReadFrame(12, thermo, 0));
    EXPECT_EQ(CalibratedTypeLoads(), before + 2);
    EXPECT_EQ(thermo->m_raw[0], 112);
    // Frames before the cached one are read again too.
    ASSERT_TRUE(sq->ReadFrame(11, thermo, 0));
    EXPECT_EQ(CalibratedTypeLoads(), before + 3);
    EXPECT_EQ(thermo->m_raw[0], 111);

    // Pixels asked for: every frame from the file.
    ASSERT_TRUE(sq->ReadFrame(3, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 103);

    EXPECT_FALSE(sq->ReadFrame(sq->GetFrameCount(), thermo, 0));
    EXPECT_FALSE(sq->ReadFrame(size_t(-1), thermo, 0));
    EXPECT_NEAR(sq->GetFrameInterval(), 40.0, 1e-3); // OLE dates near 45000 hold about a microsecond
}

TEST(KaloSqCandidTest, WithoutTableTimesEveryFrameIsRead)
{
    struct Case
    {
        const char* what;
        bool timed;
        bool withTable;
    };
    const Case cases[] = {{"times 0", false, true}, {"scanned file", true, false}};
    for (const Case& c : cases)
    {
        TempDir dir;
        IrsOptions options;
        options.withTable = c.withTable;
        const std::string path = Write(dir, "plain.irs", Frames(3, c.timed), options);
        if (!c.withTable)
            SaveFuzzSeed(kCorpus, "scanned", Bytes(path));
        CRefcountPtr<CKaloSq> sq = Open(path);
        ASSERT_EQ(sq->GetFrameCount(), 3u) << c.what;
        const int before = CalibratedTypeLoads();
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        for (size_t i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(sq->ReadFrame(i, thermo, 0)) << c.what;
            EXPECT_EQ(thermo->m_raw[0], 100 + i) << c.what;
            // The frame's own record still carries its time.
            EXPECT_DOUBLE_EQ(thermo->m_dateTime, kStart + double(i) * 40 * kMillisecond) << c.what;
        }
        EXPECT_EQ(CalibratedTypeLoads(), before + 3) << c.what;
    }
}

TEST(KaloSqCandidTest, RecognitionOfFiles)
{
    TempDir dir;
    IrsOptions headerLast;
    headerLast.headerLast = true;
    IrsOptions markAsInt;
    markAsInt.cdckaloAsInt = true;
    IrsOptions unknownType;
    unknownType.typeName = "Nobody";
    IrsOptions otherCase;
    otherCase.typeName = "CALIBRATED";
    struct Case
    {
        const char* name;
        IrsOptions options;
        BOOL expected;
    };
    const Case cases[] = {
        {"good.irs", {}, TRUE},
        {"header_last.irs", headerLast, TRUE},
        {"mark_int.irs", markAsInt, FALSE},
        {"unknown_type.irs", unknownType, FALSE},
        {"other_case.irs", otherCase, TRUE},
    };
    CKaloSqCandid::factory& factory = GetKaloSqCandidFactory();
    EXPECT_EQ(factory.GetExtension(), "irs");
    for (const Case& c : cases)
    {
        const std::string path = Write(dir, c.name, Frames(2), c.options);
        SaveFuzzSeed(kCorpus, c.name, Bytes(path));
        EXPECT_EQ(factory.IsSequenceFile(path.c_str()), c.expected) << c.name;
    }
    // Files of other kinds: an empty one, a linear image (no items), an item file of another record.
    std::ofstream(dir.File("empty.irs")).close();
    EXPECT_FALSE(factory.IsSequenceFile(dir.File("empty.irs").c_str()));
    {
        ByteBuilder b;
        b.U32LE(7).U32LE(5).CStr("junk").U32LE(2).U32LE(4).U32LE(1);
        b.WriteFile(dir.File("other.irs"));
    }
    EXPECT_FALSE(factory.IsSequenceFile(dir.File("other.irs").c_str()));
    try
    {
        ByteBuilder b;
        b.Raw(LinearImage(2, 1, {1, 2}));
        b.WriteFile(dir.File("linear.irs"));
        factory.IsSequenceFile(dir.File("linear.irs").c_str());
        ADD_FAILURE() << "a file of no items must raise the archive error";
    }
    catch (CArchiveException* e)
    {
        EXPECT_EQ(e->m_cause, CArchiveException::badIndex);
        e->Delete();
    }
}

TEST(KaloSqCandidTest, FrameOfAnUnknownTypeRaisesInvalidData)
{
    TempDir dir;
    IrsOptions unknownType;
    unknownType.typeName = "Nobody";
    const std::string path = Write(dir, "unknown.irs", Frames(2), unknownType);
    CRefcountPtr<CKaloSq> sq = Open(path);
    ASSERT_EQ(sq->GetFrameCount(), 2u);
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            if (attempt == 0)
                sq->ReadFrame(1, thermo, CKaloType::lfPixels);
            else
                GetKaloSqCandidFactory().LoadFirstFrame(path.c_str(), thermo, 0);
            ADD_FAILURE() << "no exception";
        }
        catch (CFileException* e)
        {
            EXPECT_EQ(e->m_lOsError, 13);
            EXPECT_EQ(e->m_strFileName, path.c_str());
            e->Delete();
        }
    }
}

TEST(KaloSqCandidTest, FirstFrameCarriesTheHeaderCalibration)
{
    TempDir dir;
    IrsOptions headerLast;
    headerLast.headerLast = true;
    for (const IrsOptions& options : {IrsOptions{}, headerLast})
    {
        const std::string path = Write(dir, "first.irs", Frames(2, true, 3.25), options);
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        ASSERT_TRUE(GetKaloSqCandidFactory().LoadFirstFrame(path.c_str(), thermo, CKaloType::lfPixels));
        EXPECT_EQ(thermo->m_typeId, kCalibratedTypeId);
        EXPECT_EQ(thermo->m_cameraId, kLinearCameraId);
        EXPECT_EQ(thermo->m_raw[0], 100);
        EXPECT_DOUBLE_EQ(thermo->m_signalBase, 3.25);
    }
}

TEST(KaloSqCandidTest, EachOpenSequenceKeepsItsOwnCalibration)
{
    TempDir dir;
    CRefcountPtr<CKaloSq> a = Open(Write(dir, "a.irs", Frames(4, true, 1.5)));
    CRefcountPtr<CKaloSq> b = Open(Write(dir, "b.irs", Frames(4, true, 2.5)));
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // Each first read loads its header into the shared type; later frames of the other file
    // must still be read with their own.
    ASSERT_TRUE(a->ReadFrame(0, thermo, CKaloType::lfPixels));
    EXPECT_DOUBLE_EQ(thermo->m_signalBase, 1.5);
    ASSERT_TRUE(b->ReadFrame(0, thermo, CKaloType::lfPixels));
    EXPECT_DOUBLE_EQ(thermo->m_signalBase, 2.5);
    ASSERT_TRUE(a->ReadFrame(1, thermo, CKaloType::lfPixels));
    EXPECT_DOUBLE_EQ(thermo->m_signalBase, 1.5);
    // Probing a third file's first frame does not disturb the open ones either.
    CRefcountPtr<CThermo> probe = CThermo::Create();
    GetKaloSqCandidFactory().LoadFirstFrame(Write(dir, "c.irs", Frames(1, true, 9.0)).c_str(), probe, 0);
    EXPECT_DOUBLE_EQ(probe->m_signalBase, 9.0);
    ASSERT_TRUE(b->ReadFrame(3, thermo, CKaloType::lfPixels));
    EXPECT_DOUBLE_EQ(thermo->m_signalBase, 2.5);

    // Two threads reading at once, one sequence each.
    auto reader = [](CRefcountPtr<CKaloSq> sq, double gain, int* wrong)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        for (int i = 0; i < 200; ++i)
            if (!sq->ReadFrame(size_t(i % 4), frame, CKaloType::lfPixels) || frame->m_signalBase != gain)
                ++*wrong;
    };
    int wrongA = 0, wrongB = 0;
    std::thread ta(reader, a, 1.5, &wrongA);
    std::thread tb(reader, b, 2.5, &wrongB);
    ta.join();
    tb.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(KaloSqCandidTest, VisualPhotoOfAFrame)
{
    TempDir dir;
    std::vector<IrsFrame> frames = Frames(3);
    frames[1].visualDib = PackedDib24(5, 2, 0x336699);
    std::vector<uint8_t> shortDib = PackedDib24(5, 2, 0x336699);
    shortDib.pop_back(); // one byte less than its header says
    frames[2].visualDib = shortDib;
    const std::string path = Write(dir, "photo.irs", frames);
    SaveFuzzSeed(kCorpus, "photo", Bytes(path));
    CRefcountPtr<CKaloSq> sq = Open(path);

    struct Case
    {
        size_t index;
        unsigned flags;
        bool presence;
        int photoWidth; // 0: no photo
    };
    const Case cases[] = {
        {1, CKaloType::lfPixels, true, 0},
        {1, CKaloType::lfPixels | CKaloSqCandid::lfVisualPhoto, true, 5},
        {2, CKaloType::lfPixels | CKaloSqCandid::lfVisualPhoto, true, 0}, // too short: ignored
        {0, CKaloType::lfPixels | CKaloSqCandid::lfVisualPhoto, false, 0},
        {0, 0, false, 0},
        {1, 0, true, 0}, // from the cache: the table's flag
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        ASSERT_TRUE(sq->ReadFrame(c.index, thermo, c.flags)) << c.index << " " << c.flags;
        EXPECT_EQ((thermo->m_presence & CThermo::pfVisualImage) != 0, c.presence) << c.index << " " << c.flags;
        EXPECT_EQ(thermo->m_visual ? thermo->m_visual->GetWidth() : 0, c.photoWidth) << c.index << " " << c.flags;
    }
}

TEST(KaloSqCandidTest, DeadPixelMapOfTheCameraIsAppliedWithPixelFlag)
{
    TempDir dir;
    // The environment's map of camera "AB12" repairs pixels 10 to 12 of row 0 from 9 and 13.
    IrsFrame frame;
    frame.thermo = Frame(100, 1.0, "AB12", 16, 2);
    for (int x = 10; x <= 12; ++x)
        frame.thermo->m_raw[x] = 5000;
    const std::string path = Write(dir, "dead.irs", {frame});
    CRefcountPtr<CKaloSq> sq = Open(path);
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    ASSERT_TRUE(sq->ReadFrame(0, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[10], 100);
    ASSERT_TRUE(sq->ReadFrame(0, thermo, CKaloType::lfPreview));
    EXPECT_EQ(thermo->m_raw[10], 5000);
}

TEST(KaloSqCandidTest, DamagedFilesFailWithTheFrameworkErrorsOnly)
{
    TempDir dir;
    std::vector<IrsFrame> frames = Frames(3);
    frames[1].visualDib = PackedDib24(3, 3, 0xFF0000);
    const std::vector<uint8_t> whole = Bytes(Write(dir, "whole.irs", frames));
    const std::string path = dir.File("cut.irs");
    int failures = 0;
    for (size_t length = 0; length < whole.size(); length += 7)
    {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(whole.data()), std::streamsize(length));
        }
        if (length / 7 == whole.size() / 14)
            SaveFuzzSeed(kCorpus, "cut_half", std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
        auto attempt = [&](auto&& f)
        {
            try
            {
                f();
            }
            catch (CException* e)
            {
                ++failures;
                e->Delete();
            }
        };
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        attempt([&] { GetKaloSqCandidFactory().IsSequenceFile(path.c_str()); });
        attempt([&] { GetKaloSqCandidFactory().LoadFirstFrame(path.c_str(), thermo, 3); });
        attempt(
            [&]
            {
                CRefcountPtr<CKaloSq> sq = Open(path);
                for (size_t i = 0; i <= sq->GetFrameCount(); ++i)
                    attempt([&] { sq->ReadFrame(i, thermo, i % 2 ? 0 : 3); });
            });
    }
    EXPECT_GT(failures, 0);
}

// The library's own writer: what it writes the reader reads back frame by frame.
CRefcountPtr<CKaloSqWriter> CreateWriter(const std::string& path)
{
    CKaloSqWriter::factory* factory = CKaloSqManager::GetSequenceWriter();
    EXPECT_EQ(factory->GetExtension(), "irs");
    return factory->Create(path.c_str());
}

TEST(KaloSqCandidWriterTest, FramesReadBackWithTheirPixelsTimesAndTheRestorePointsValues)
{
    TempDir dir;
    const std::string path = dir.File("written.irs");
    const std::vector<IrsFrame> frames = Frames(3);
    ThermoRestorePoint shown;
    shown.AddMember(std::make_unique<ThermoMemberPoint<double>>(&CThermo::m_signalBase, *Frame(0, 2.5)));
    {
        CRefcountPtr<CKaloSqWriter> writer = CreateWriter(path);
        ASSERT_TRUE(writer);
        for (const IrsFrame& frame : frames)
            ASSERT_TRUE(writer->Append(frame.thermo, &shown)) << writer->GetLastError().GetString();
        EXPECT_TRUE(writer->Close());
        EXPECT_FALSE(writer->Append(frames[0].thermo, nullptr));
    }
    SaveFuzzSeed(kCorpus, "written", Bytes(path));
    // The caller's frames are left as they were: the restore point's values went into the file only.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(frames[i].thermo->m_signalBase, 1.0);
        ASSERT_NE(frames[i].thermo->m_raw, nullptr);
        EXPECT_EQ(frames[i].thermo->m_raw[11], 100 + i);
    }

    EXPECT_TRUE(GetKaloSqCandidFactory().IsSequenceFile(path.c_str()));
    CRefcountPtr<CKaloSq> sq = Open(path);
    ASSERT_EQ(sq->GetFrameCount(), 3u);
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(sq->ReadFrame(i, thermo, CKaloType::lfPixels));
        EXPECT_EQ(thermo->m_typeId, kCalibratedTypeId);
        EXPECT_EQ(thermo->m_width, 4);
        EXPECT_EQ(thermo->m_raw[11], 100 + i);
        EXPECT_DOUBLE_EQ(thermo->m_signalBase, 2.5);
        EXPECT_DOUBLE_EQ(thermo->m_dateTime, frames[i].time);
    }
    // The table holds the times: the interval comes from it.
    EXPECT_NEAR(sq->GetFrameInterval(), 40.0, 1e-3);
}

// A writer made for a recording claims its name: it makes the file new and writes into that very
// file, whatever takes the name afterwards; a name already taken, by a file or by a link (one that
// leads nowhere too), is refused and left as it was.
TEST(KaloSqCandidWriterTest, ANewFileIsClaimedAndWrittenThroughWhateverTakesItsNameLater)
{
    TempDir dir;
    CKaloSqWriter::factory* factory = CKaloSqManager::GetSequenceWriter();
    const auto read = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string victim = dir.File("victim.txt");
    std::ofstream(victim) << "keep me";
    const std::string taken = dir.File("taken.irs");
    std::ofstream(taken) << "earlier";
    std::filesystem::create_symlink(victim, dir.File("link.irs"));
    std::filesystem::create_symlink(dir.File("nowhere.irs"), dir.File("dangling.irs"));
    std::filesystem::create_directory(dir.File("folder.irs"));
    for (const char* name : {"taken.irs", "link.irs", "dangling.irs", "folder.irs"})
    {
        int error = 0;
        EXPECT_FALSE(factory->CreateNew(dir.File(name).c_str(), &error)) << name;
        EXPECT_EQ(EEXIST, error) << name;
    }
    EXPECT_EQ("earlier", read(taken));
    EXPECT_EQ("keep me", read(victim));
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere.irs")));
    int error = 0;
    EXPECT_FALSE(factory->CreateNew(dir.File("missing/rec.irs").c_str(), &error));
    EXPECT_EQ(ENOENT, error) << "a folder that is not there takes no name, and says why";

    // The file made moves away and a link to another file takes its name: the frames go into the
    // writer's own file, which is completed where it went, and the close says that the recording is
    // no longer where it was made.
    const std::string path = dir.File("rec.irs");
    CRefcountPtr<CKaloSqWriter> writer = factory->CreateNew(path.c_str(), &error);
    ASSERT_TRUE(writer);
    EXPECT_EQ(0, error);
    std::filesystem::rename(path, dir.File("moved.irs"));
    std::filesystem::create_symlink(victim, path);
    const std::vector<IrsFrame> frames = Frames(2);
    for (const IrsFrame& frame : frames)
        ASSERT_TRUE(writer->Append(frame.thermo, nullptr)) << writer->GetLastError().GetString();
    EXPECT_FALSE(writer->Close());
    EXPECT_EQ(CKaloSqWriter::e_FileLost, writer->GetFate());
    EXPECT_EQ(path + " was removed while it was recorded; its 2 frames are lost",
              std::string(writer->GetLastError().GetString()));
    EXPECT_EQ("keep me", read(victim));
    EXPECT_EQ(2u, Open(dir.File("moved.irs"))->GetFrameCount());
}

// A file that keeps no frame (closed without one, or its first frame failed) goes only while its
// name still names the file the writer made: a file removed meanwhile, one put in its place, or
// one in a folder that took the place of the writer's folder is left alone.
TEST(KaloSqCandidWriterTest, AFileThatKeptNoFrameGoesOnlyWhileItsNameStillNamesIt)
{
    enum Change
    {
        kNone,          // the name still names the writer's file
        kRemoved,       // the file was removed
        kReplaced,      // the file moved away and another took its name
        kFolderSwapped, // the folder became a link to another folder with a file of that name
    };
    CRefcountPtr<CThermo> unwritable = Frame(7);
    unwritable->m_typeId = kLinearTypeId; // a type that cannot write itself into a sequence
    for (const bool failedFrame : {false, true})
        for (const Change change : {kNone, kRemoved, kReplaced, kFolderSwapped})
        {
            SCOPED_TRACE(std::string(failedFrame ? "first frame failed, " : "no frame, ") + std::to_string(change));
            TempDir dir;
            const std::string folder = dir.File("target");
            const std::string other = dir.File("other");
            std::filesystem::create_directories(folder);
            std::filesystem::create_directories(other);
            std::ofstream(other + "/rec.irs") << "";
            const std::string path = folder + "/rec.irs";
            int error = 0;
            CRefcountPtr<CKaloSqWriter> writer = CKaloSqManager::GetSequenceWriter()->CreateNew(path.c_str(), &error);
            ASSERT_TRUE(writer);
            if (change == kRemoved)
                std::filesystem::remove(path);
            else if (change == kReplaced)
            {
                std::filesystem::rename(path, dir.File("moved.irs"));
                std::ofstream(path) << "someone else's";
            }
            else if (change == kFolderSwapped)
            {
                std::filesystem::rename(folder, dir.File("target.old"));
                std::filesystem::create_directory_symlink(other, folder);
            }
            if (failedFrame)
                EXPECT_FALSE(writer->Append(unwritable, nullptr));
            EXPECT_FALSE(writer->Close());
            EXPECT_EQ(change == kNone ? CKaloSqWriter::e_FileDiscarded : CKaloSqWriter::e_FileLost, writer->GetFate());
            if (!failedFrame)
                EXPECT_TRUE(writer->GetLastError().IsEmpty()) << "nothing was lost";
            if (change == kNone)
                EXPECT_FALSE(std::filesystem::exists(path));
            if (change == kReplaced)
                EXPECT_EQ(std::filesystem::file_size(path), 14u) << "the file in its place stays";
            if (change == kFolderSwapped)
                EXPECT_TRUE(std::filesystem::exists(other + "/rec.irs")) << "the other folder's file stays";
        }
}

// A recording whose file is removed while it is written: its frames are gone with it, and the close
// says so with their number.
TEST(KaloSqCandidWriterTest, AFileRemovedWhileItIsWrittenIsToldAtTheClose)
{
    TempDir dir;
    const std::string path = dir.File("rec.irs");
    CRefcountPtr<CKaloSqWriter> writer = CreateWriter(path);
    ASSERT_TRUE(writer);
    const std::vector<IrsFrame> frames = Frames(3);
    ASSERT_TRUE(writer->Append(frames[0].thermo, nullptr));
    std::filesystem::remove(path);
    ASSERT_TRUE(writer->Append(frames[1].thermo, nullptr));
    ASSERT_TRUE(writer->Append(frames[2].thermo, nullptr));
    EXPECT_FALSE(writer->Close());
    EXPECT_EQ(CKaloSqWriter::e_FileLost, writer->GetFate());
    EXPECT_EQ(path + " was removed while it was recorded; its 3 frames are lost",
              std::string(writer->GetLastError().GetString()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(KaloSqCandidWriterTest, AReleasedWriterKeepsTheFramesAppendedSoFar)
{
    TempDir dir;
    const std::string path = dir.File("cancelled.irs");
    const std::vector<IrsFrame> frames = Frames(5);
    {
        CRefcountPtr<CKaloSqWriter> writer = CreateWriter(path);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->Append(frames[0].thermo, nullptr));
        ASSERT_TRUE(writer->Append(frames[1].thermo, nullptr));
    }
    CRefcountPtr<CKaloSq> sq = Open(path);
    ASSERT_EQ(sq->GetFrameCount(), 2u);
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    ASSERT_TRUE(sq->ReadFrame(1, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 101);
}

TEST(KaloSqCandidWriterTest, RefusedFramesAndBrokenWrites)
{
    TempDir dir;
    // A folder that does not exist: no writer.
    EXPECT_FALSE(CreateWriter(dir.File("missing/x.irs")));

    // Refused frames leave the file usable; a frame of another type than the first is refused.
    const std::string path = dir.File("mixed.irs");
    CRefcountPtr<CThermo> empty = CThermo::Create();
    empty->m_typeId = kCalibratedTypeId;
    CRefcountPtr<CThermo> linear = Frame(7);
    linear->m_typeId = kLinearTypeId;
    {
        CRefcountPtr<CKaloSqWriter> writer = CreateWriter(path);
        ASSERT_TRUE(writer);
        EXPECT_FALSE(writer->Append(nullptr, nullptr));
        EXPECT_FALSE(writer->Append(empty, nullptr));
        EXPECT_EQ(writer->GetLastError(), "The image holds no pixel data.");
        ASSERT_TRUE(writer->Append(Frame(5), nullptr));
        EXPECT_FALSE(writer->Append(linear, nullptr));
        EXPECT_EQ(writer->GetLastError(), "The image type differs from the sequence's first image.");
        EXPECT_TRUE(writer->Close());
    }
    EXPECT_EQ(Open(path)->GetFrameCount(), 1u);

    // A type that cannot write itself into a sequence: its reason, and no half file left behind.
    const std::string broken = dir.File("broken.irs");
    {
        CRefcountPtr<CKaloSqWriter> writer = CreateWriter(broken);
        ASSERT_TRUE(writer);
        EXPECT_FALSE(writer->Append(linear, nullptr));
        EXPECT_NE(writer->GetLastError().Find("Stream operations are not supported"), -1)
            << writer->GetLastError().GetString();
    }
    EXPECT_FALSE(std::filesystem::exists(broken));

    // No frame at all: no file.
    const std::string none = dir.File("none.irs");
    EXPECT_FALSE(CreateWriter(none)->Close());
    EXPECT_FALSE(std::filesystem::exists(none));
}

// Frame k of 64 x 48 pixels whose values no packing shortens; its first pixel is k.
CRefcountPtr<CThermo> NoisyFrame(int k)
{
    CRefcountPtr<CThermo> thermo = Frame(0, 1.0, "CX9", 64, 48);
    for (int i = 0; i < 64 * 48; ++i)
        thermo->m_raw[i] = static_cast<WORD>((i * 7919 + k * 31) * 2654435761u >> 16);
    thermo->m_raw[0] = static_cast<WORD>(k);
    thermo->m_dateTime = kStart + k * 40 * kMillisecond;
    return thermo;
}

TEST(KaloSqCandidWriterTest, AFullDiskCutsTheFileBackToItsWholeFramesWhichReadBack)
{
    const struct
    {
        const char* name;
        uint64_t room; // bytes the disk takes beyond the three whole frames
        bool table;    // whether the frame table still fits
    } cases[] = {{"a frame breaks off midway", 3000, true}, {"not even the table fits", 16, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("full.irs");
        CRefcountPtr<CKaloSqWriter> writer = CreateWriter(path);
        ASSERT_TRUE(writer);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(writer->Append(NoisyFrame(k), nullptr)) << writer->GetLastError().GetString();
        const uint64_t whole = std::filesystem::file_size(path);
        CString failure;
        {
            FileSizeLimit disk(whole + c.room);
            EXPECT_FALSE(writer->Append(NoisyFrame(3), nullptr));
            failure = writer->GetLastError();
            EXPECT_NE(failure.Find("full.irs"), -1) << failure.GetString();
            // Every later frame is refused with the same reason and counted as lost.
            EXPECT_FALSE(writer->Append(NoisyFrame(4), nullptr));
            EXPECT_EQ(writer->GetLastError(), failure);
        }
        EXPECT_FALSE(writer->Close());
        EXPECT_EQ(writer->GetLastError(),
                  failure + " The sequence keeps the 3 frames written before; 2 frames could not be written.");
        writer = nullptr;

        // The broken frame is gone; the table follows the last whole frame when it fitted.
        EXPECT_EQ(std::filesystem::file_size(path) > whole, c.table);
        CRefcountPtr<CKaloSq> sq = Open(path);
        ASSERT_EQ(sq->GetFrameCount(), 3u);
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        for (size_t k = 0; k < 3; ++k)
        {
            ASSERT_TRUE(sq->ReadFrame(k, thermo, CKaloType::lfPixels));
            EXPECT_EQ(thermo->m_raw[0], k);
            EXPECT_EQ(thermo->m_raw[100], NoisyFrame(static_cast<int>(k))->m_raw[100]);
            EXPECT_DOUBLE_EQ(thermo->m_dateTime, kStart + k * 40 * kMillisecond);
        }
        // Without the table the jump chain still ends at the last whole frame.
        std::filesystem::resize_file(path, whole);
        EXPECT_EQ(Open(path)->GetFrameCount(), 3u);
    }
}

} // namespace
