// The static registrations of the program: what is registered, in which order, and which entries
// of the program's tables still wait for their classes.

#include "basalt/Persistent.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/document/SqAggregate.h"
#include "korvalis/filters/AnaFilter.h"
#include "korvalis/shell/StaticRegistrations.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace quarnet;

TEST(StaticRegistrations, AggregationChoicesInRegistryOrder)
{
    std::vector<CString> names;
    for (CSqAggregate::ClassInfo* info : GetAggregateClassInfos())
        names.push_back(info->GetName());
    const std::vector<CString> expected{"Median",  "Maximum",  "Minimum",
                                        "Average", "Thin out", "Enhance resolution (RE)"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(SqAggregateMedianClassInfo().GetMinFrames(), 3);
    EXPECT_EQ(SqAggregateResolutionEnhanceClassInfo().GetMinFrames(), 4);
    EXPECT_EQ(SqAggregateThinOutClassInfo().GetMinFrames(), 2);
    EXPECT_EQ(SqAggregateMaxClassInfo().GetOrderKey(), 0);
}

TEST(StaticRegistrations, LibcurlAndScaledSizesAreReady)
{
    EXPECT_TRUE(IsCurlReady());
    const ScaledSizes& sizes = GetScaledSizes();
    EXPECT_EQ(sizes.px2, 2); // 96 DPI in tests
    EXPECT_EQ(sizes.px340, 340);
    EXPECT_EQ(names::SequenceCollectionExtension, "cltsq");
    EXPECT_EQ(names::ProcessControlSetupPlacement, "Windows\\ProcessControlSetupDialog");
}

// Each table lists what the program registers; the classes register themselves as they come into
// the program. The test fails for a wrong registration and lists what is still pending.
TEST(StaticRegistrations, PendingEntriesOfTheTables)
{
    // What the program's start registers, whether or not another test has started it already.
    KeepStaticRegistrations();
    const char* const tags[] = {"pixel_mask_auto",    "pixel_mask_range_oi",  "pixel_mask_edges",
                                "pixel_mask_pair",    "pixel_mask_image_roi", "labeled_object",
                                "group_id",           "thermo_probe_trends",  "envelope_window",
                                "histogram_window",   "histogram_cursor",     "profile_window",
                                "chart_data",         "boxline_trend_window", "area_trend_window",
                                "mixed_trend_window", "point_trend_window",   "enhanced_statistics_window",
                                "preview_picture",    "preview_wpos",         "kalo_image_3D"};
    const int objectTypes[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23};
    const char* const filterTags[] = {"filter_subtraction", "filter_average",         "filter_average_const",
                                      "filter_convolution", "filter_emissivity_cont", "filter_median",
                                      "filter_memoty",      "filter_dilation",        "filter_erosion",
                                      "filter_tempoffset",  "filter_tempoffset_const"};
    std::vector<CString> pending;
    for (const char* tag : tags)
    {
        IPersistentFactory* factory = IPersistentFactory::Find(tag);
        if (!factory)
            pending.push_back(CString("persistence ") + tag);
        else
            EXPECT_EQ(factory->GetPersistID(), tag);
    }
    for (int id : objectTypes)
    {
        const AnaObjectClassInfo* info = FindAnaObjectClassById(id);
        if (!info)
            pending.push_back(CString("object type ") + GetObjectTypeKey(id));
        else
            EXPECT_EQ(info->GetName(), GetObjectTypeKey(id));
    }
    for (const char* tag : filterTags)
        if (!AnaFilter::ClassInfo::FindByTag(tag))
            pending.push_back(CString("filter ") + tag);
    for (const CString& p : pending)
        std::cout << "pending: " << p.GetString() << "\n";
    RecordProperty("pending", static_cast<int>(pending.size()));
    // The entries whose classes have not come into the program yet. A registration that goes
    // missing adds to this list, and a class that comes in must be taken off it.
    const std::vector<CString> stillPending = {};
    EXPECT_EQ(pending, stillPending);
}
