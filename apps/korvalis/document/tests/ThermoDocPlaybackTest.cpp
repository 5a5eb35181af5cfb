// Playing universal-format frames of one size through the document: after the first two frames,
// every frame is made in the memory that an earlier frame gave back, and shows the temperatures
// that the same file has when loaded alone.
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/DocumentFileTest.h"

#include "basalt/RunLaterQueue.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
using namespace quarnet;

class ThermoDocPlayback : public test::DocumentFileTest
{
};

std::set<const void*> PixelBlocksOf(const CThermo* thermo)
{
    std::set<const void*> blocks{thermo->m_raw, thermo->m_signal, thermo->m_temperatures, thermo->m_imageFiltered};
    blocks.erase(nullptr);
    return blocks;
}

TEST_F(ThermoDocPlayback, FramesOfOneSizeAreMadeInTheMemoryOfEarlierFrames)
{
    PreloadImageVector frames;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
    {
        paths.push_back(WriteGradientFile("frame" + std::to_string(i) + ".irsu"));
        frames.push_back(CPreloadImage::CreateSingleImage(paths.back().c_str()));
        ASSERT_NE(frames.back(), nullptr);
    }
    ThermoDoc doc;
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
    ASSERT_EQ(1, doc.SelectFrame(0));
    std::set<const void*> used = PixelBlocksOf(doc.GetThermo());
    ASSERT_EQ(used.size(), 3u) << "raw values and two temperature planes";
    ASSERT_EQ(1, doc.SelectFramePlaying(1, 0));
    for (const void* block : PixelBlocksOf(doc.GetThermo()))
        used.insert(block);

    for (int i = 2; i < 6; ++i)
    {
        ASSERT_EQ(1, doc.SelectFramePlaying(i, i % 2));
        const CThermo* shown = doc.GetThermo();
        for (const void* block : PixelBlocksOf(shown))
            EXPECT_EQ(used.count(block), 1u) << "frame " << i << " asked for new memory";
        ASSERT_TRUE(shown->m_temperatures && shown->m_imageFiltered);

        // The temperatures of the file loaded alone, in both planes.
        CRefcountPtr<CThermo> alone = CThermo::Create();
        ASSERT_TRUE(CKalo::Load(alone, paths[size_t(i)].c_str(), CKalo::lfPixels, nullptr, nullptr));
        ASSERT_TRUE(alone->AllocTemps(1, 1, nullptr));
        const size_t bytes = sizeof(double) * size_t(shown->m_width) * size_t(shown->m_height);
        EXPECT_EQ(0, std::memcmp(shown->m_temperatures, alone->m_temperatures, bytes)) << "frame " << i;
        EXPECT_EQ(0, std::memcmp(shown->m_imageFiltered, alone->m_imageFiltered, bytes)) << "frame " << i;
    }
}

// A file opened into a new window: the shown document is closed just before the next is made. The
// next one takes the memory the closed one gave back, even when the idle loop runs in between; the
// kept memory goes back to the system at idle time once no document is left, and at once when the
// program has no idle loop.
TEST_F(ThermoDocPlayback, NextDocumentTakesTheClosedDocumentsMemory)
{
    const std::string path = WriteGradientFile("next.irsu");
    const auto show = [&path](ThermoDoc& doc)
    {
        return doc.GetImageSequence()->AppendFrames({CPreloadImage::CreateSingleImage(path.c_str())}, 1) &&
               doc.SelectFrame(0) == 1;
    };
    {
        ThermoDoc without;
        ASSERT_TRUE(show(without));
    }
    EXPECT_EQ(ThermoDoc::GetKeptPictureBytes(), 0u) << "without an idle loop the memory goes back at once";

    CRunLaterQueue::Create();
    std::set<const void*> closedBlocks;
    {
        ThermoDoc closed;
        ASSERT_TRUE(show(closed));
        closedBlocks = PixelBlocksOf(closed.GetThermo());
        ASSERT_EQ(closedBlocks.size(), 3u);
    }
    EXPECT_GT(ThermoDoc::GetKeptPictureBytes(), 0u);
    {
        ThermoDoc next;
        CRunLaterQueue::RunPending();
        ASSERT_GT(ThermoDoc::GetKeptPictureBytes(), 0u) << "a live document may still take the memory";
        ASSERT_TRUE(show(next));
        EXPECT_EQ(PixelBlocksOf(next.GetThermo()), closedBlocks);
    }
    CRunLaterQueue::RunPending();
    EXPECT_EQ(ThermoDoc::GetKeptPictureBytes(), 0u);
    CRunLaterQueue::Dispose();
}

} // namespace
