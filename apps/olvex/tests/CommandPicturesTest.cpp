// The pictures of the organiser's bars: every command of the main frame's and the analyser's strips
// has a drawn picture at every size, and no two commands of a strip share one by accident.

#include "OlvexTestSupport.h"

#include "olvex/AnalyzerResources.h"
#include "olvex/CommandPictures.h"
#include "olvex/OlvexResources.h"
#include "testsupport/Gallery.h"

#include <QtGui/QPainter>

#include <map>
#include <set>

using namespace olvextest;

namespace
{
// The pixels of one cell of a strip.
std::vector<uint32_t> Cell(const afx::ImageResource& strip, int size, size_t index)
{
    std::vector<uint32_t> cell;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            cell.push_back(strip.argb[static_cast<size_t>(y) * static_cast<size_t>(strip.width) +
                                      index * static_cast<size_t>(size) + static_cast<size_t>(x)]);
    return cell;
}

// Pictures the strips show for their commands (the view switches by the views' own).
std::vector<UINT> MainPictures()
{
    std::vector<UINT> ids = MainFrameIconIds();
    ids[3] = kOrganizerViewPicture;
    ids[4] = kAnalyzerViewPicture;
    return ids;
}
} // namespace

TEST(CommandPictures, EveryCommandOfTheStripsIsDrawnAtEverySize)
{
    const std::vector<UINT> strips[] = {MainPictures(), AnalyzerIconIds(), AnalyzerToolIconIds()};
    for (const std::vector<UINT>& ids : strips)
        for (const int size : {16, 24, 32})
        {
            const afx::ImageResource strip = CommandPictureStrip(size, ids);
            ASSERT_EQ(strip.width, size * static_cast<int>(ids.size()));
            ASSERT_EQ(strip.argb.size(), static_cast<size_t>(strip.width) * static_cast<size_t>(size));
            for (size_t i = 0; i < ids.size(); ++i)
            {
                const std::vector<uint32_t> cell = Cell(strip, size, i);
                const std::set<uint32_t> colours(cell.begin(), cell.end());
                if (ids[i] == 0)
                {
                    EXPECT_EQ(colours, std::set<uint32_t>{0u}) << "a place without a command stays clear";
                    continue;
                }
                EXPECT_TRUE(HasCommandPicture(ids[i])) << ids[i];
                // Drawn: several colours, some of them opaque, and clear around the drawing.
                EXPECT_GT(colours.size(), 3u) << ids[i] << " at " << size;
                EXPECT_TRUE(std::any_of(cell.begin(), cell.end(), [](uint32_t p) { return (p >> 24) == 0xFF; }))
                    << ids[i] << " at " << size;
                EXPECT_TRUE(colours.count(0u)) << ids[i] << " at " << size;
            }
        }
}

TEST(CommandPictures, TheMainStripsCommandsLookDifferent)
{
    const std::vector<UINT> ids = MainPictures();
    const afx::ImageResource strip = CommandPictureStrip(24, ids);
    std::map<std::vector<uint32_t>, UINT> seen;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const auto [at, fresh] = seen.emplace(Cell(strip, 24, i), ids[i]);
        EXPECT_TRUE(fresh) << ids[i] << " looks like " << at->second;
    }
    // For the eye: the main strip, the analyser's commands and its tools at 32 (24) pixels, one row
    // each, two times larger.
    const afx::ImageResource rows[] = {CommandPictureStrip(32, ids), CommandPictureStrip(32, AnalyzerIconIds()),
                                       CommandPictureStrip(24, AnalyzerToolIconIds())};
    QImage sheet(rows[0].width * 2, 64 * 3, QImage::Format_ARGB32);
    sheet.fill(0xFFDDE3EA);
    QPainter painter(&sheet);
    for (int r = 0; r < 3; ++r)
    {
        const QImage row(reinterpret_cast<const uchar*>(rows[r].argb.data()), rows[r].width, rows[r].height,
                         QImage::Format_ARGB32);
        painter.drawImage(QPoint(0, 64 * r), row.scaled(rows[r].width * 2, rows[r].height * 2));
    }
    painter.end();
    EXPECT_TRUE(test::SaveGalleryImage(sheet, "olvex_command_pictures.png"));
}
