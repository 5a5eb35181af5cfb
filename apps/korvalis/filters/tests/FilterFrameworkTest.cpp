// The filter base: the class table and its registry, dispatch by object, loading with change
// events, and the placeholders of classes whose filters are not in this version.
#include "kalo/core/Thermo.h"
#include "afx/Menu.h"
#include "basalt/IStreamText.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "win/Exception.h"
#include "korvalis/shell/KorvalisResources.h"

#include <gtest/gtest.h>

#include <set>

using namespace quarnet;

namespace quarnet
{
// Declared here because the menu test has to call it before it loads the menu resource.
void RegisterContextMenuResource();
}

namespace
{
// A class info with a free choice of tag, enough to test the registry. Its Create returns an empty
// pointer, so it must not stay registered for code that expects a filter.
class FakeClass : public AnaFilter::ClassInfo
{
public:
    explicit FakeClass(const char* tag) : m_tag(tag) {}
    int GetTypeId() const override { return 9; }
    int GetPriority() const override { return 0; }
    CString GetTag() const override { return m_tag; }
    CRefcountPtr<AnaFilter> Create(CWnd*, const CPoint*, FilterOutsideAccess*) const override { return {}; }

private:
    CString m_tag;
};

// Records which apply operation ran.
class DispatchFilter : public AnaFilter
{
public:
    // Each override appends its own word, so the text shows which operations ran, in what order
    // and how often.
    DispatchFilter() : AnaFilter(nullptr) {}
    CString GetName() const override { return "Dispatch"; }
    void ApplyImage(double*, double*, int, int, FilterRun&) override { ran += "image "; }
    void ApplyPoint(AnaObject&, double*, double*, int, int, FilterRun&) override { ran += "point "; }
    void ApplyLine(AnaObject&, double*, double*, int, int, FilterRun&) override { ran += "line "; }
    void ApplyArea(AnaObject&, double*, double*, int, int, FilterRun&) override { ran += "area "; }
    std::string ran;
};

// An object that differs just in its type number, which is what the dispatch and applicability
// checks look at.
class Object : public AnaObject
{
public:
    explicit Object(int type) : AnaObject(nullptr, 0, type, CRect(0, 0, 1, 1)) {}
};

// Counts reports without keeping the filters, for tests where the number of events matters and not
// their source.
struct ChangeCounter : AnaFilterEventSink
{
    void OnFilterChanged(AnaFilter*) override { ++changed; }
    void OnFilterListChanged(AnaFilterList*) override { ++listChanged; }
    int changed = 0;
    int listChanged = 0;
};
} // namespace

// A later registration replaces the earlier one under the same tag, and removing the later one
// doesn't bring the earlier back. Both infos are locals, so the registry must have let go of them
// before the test ends.
TEST(FilterClassRegistry, SecondOfATagWinsAndUnknownTagsFindNothing)
{
    FakeClass first("filter_test_registry"), second("filter_test_registry");
    AnaFilter::ClassInfo::Register(&first);
    AnaFilter::ClassInfo::Register(&second);
    EXPECT_EQ(AnaFilter::ClassInfo::FindByTag("filter_test_registry"), &second);
    // Unregistering a class info that is not the registered one, or twice, changes nothing.
    AnaFilter::ClassInfo::Unregister(&first);
    EXPECT_EQ(AnaFilter::ClassInfo::FindByTag("filter_test_registry"), &second);
    AnaFilter::ClassInfo::Unregister(&second);
    AnaFilter::ClassInfo::Unregister(&second);
    EXPECT_EQ(AnaFilter::ClassInfo::FindByTag("filter_test_registry"), nullptr);
}

// Tags are what stored chains are read by, and the type numbers and priorities decide a filter's
// identity and place, so a change to a row here also changes how existing records load or run.
TEST(FilterClassRegistry, TheElevenClassesAreKnownInTheirOrderUnderTheirTags)
{
    struct Row
    {
        const char* tag;
        int type;
        int priority;
    };
    // In the order the filter-list dialog offers them.
    const Row rows[] = {{"filter_emissivity_cont", 0, 1000}, {"filter_tempoffset", 3, 0},
                        {"filter_tempoffset_const", 4, 200}, {"filter_average", 1, 0},
                        {"filter_average_const", 2, 100},    {"filter_median", 6, 0},
                        {"filter_convolution", 5, 0},        {"filter_dilation", 7, 0},
                        {"filter_erosion", 8, 0},            {"filter_memoty", 9, 0},
                        {"filter_subtraction", 10, 900}};
    const auto& known = AnaFilter::ClassInfo::GetKnownClasses();
    // Asserted rather than expected, because the loop below indexes rows by the position in the
    // known list.
    ASSERT_EQ(std::size(rows), known.size());
    for (size_t i = 0; i < known.size(); ++i)
    {
        EXPECT_EQ(CString(rows[i].tag), known[i]->GetTag()) << i;
        EXPECT_EQ(rows[i].type, known[i]->GetTypeId()) << rows[i].tag;
        EXPECT_EQ(rows[i].priority, known[i]->GetPriority()) << rows[i].tag;
        // Compares addresses: the lookup must return the very object that stands in the list.
        EXPECT_EQ(known[i], AnaFilter::ClassInfo::FindByTag(rows[i].tag)) << rows[i].tag;
    }
    EXPECT_EQ(nullptr, AnaFilter::ClassInfo::FindByTag("filter_memory")) << "the tag is spelled filter_memoty";
    EXPECT_EQ(nullptr, AnaFilter::ClassInfo::FindByTag("Filter_Average")) << "tags compare exactly";
}

TEST(FilterClassRegistry, MenuEntriesCommandsPlacesAndApplicability)
{
    // Has to precede LoadMenu, which finds the menu through this registration.
    RegisterContextMenuResource();
    CMenu resource;
    ASSERT_TRUE(resource.LoadMenu(AnaFilter::kMenuResource));
    struct Row
    {
        int type;
        const char* key;
        const char* caption;
        // For a plain entry this is the id the entry sends; a popup has no id of its own and is
        // described by the next two fields.
        UINT command; // 0: a popup
        // Position of the submenu in the menu resource, or -1 for a plain entry.
        int popup;
        std::vector<UINT> commands;
        // One character for each place, where 1 means offered: "1.1" stands for places 0 and 2 but
        // not 1.
        const char* offered; // places 0, 1, 2
    };
    const Row rows[] = {
        {1, "S0157", "Averaging", 0, 27, {33128, 33129}, "1.1"},
        {3, "S0158", "Temperature Offset", 1004, -1, {1004}, "1.1"},
        {5, "SD057", "Convolution", 1003, -1, {1003}, "111"},
        {6, "D0209", "Median Filter", 0, 28, {33130, 33131, 33132}, "1.1"},
        {7, "S0160", "Dilation", 1001, -1, {1001}, "111"},
        {8, "S0161", "Erosion", 1002, -1, {1002}, "111"},
        {9, "S0159", "Memory", 1000, -1, {1000}, "111"},
        {10, "S0162", "Subtraction", 1005, -1, {1005}, "1.."},
    };
    // Indexed by type number, since the rows below and the known list are in different orders.
    std::map<int, const AnaFilter::ClassInfo*> byType;
    for (const AnaFilter::ClassInfo* info : AnaFilter::ClassInfo::GetKnownClasses())
        byType[info->GetTypeId()] = info;
    for (const Row& row : rows)
    {
        const AnaFilter::ClassInfo* info = byType.at(row.type);
        CString key, caption;
        UINT_PTR command = 0;
        UINT flags = 0;
        info->GetMenuItem(&resource, key, caption, command, flags);
        EXPECT_EQ(CString(row.key), key) << row.type;
        EXPECT_EQ(CString(row.caption), caption) << row.type;
        if (row.popup >= 0)
        {
            // For a popup the command carries the submenu's handle instead of an id, as the
            // Windows menu functions expect, so it is compared with the handle of the submenu at
            // the row's position.
            EXPECT_EQ(AnaFilter::kMenuPopup, flags) << row.type;
            CMenu* popup = resource.GetSubMenu(row.popup);
            ASSERT_TRUE(popup);
            EXPECT_EQ(reinterpret_cast<UINT_PTR>(popup->GetSafeHmenu()), command) << row.type;
            ASSERT_EQ(row.commands.size(), popup->GetMenuItemCount());
            for (size_t i = 0; i < row.commands.size(); ++i)
                EXPECT_EQ(row.commands[i], popup->GetMenuItemID(static_cast<int>(i)));
        }
        else
        {
            EXPECT_EQ(0u, flags) << row.type;
            EXPECT_EQ(row.command, command) << row.type;
        }
        // Each command a class puts in the menu must create a filter. The filter is held by a
        // temporary reference and released at once.
        for (UINT c : row.commands)
            EXPECT_TRUE(info->CreateByCommand(nullptr, nullptr, nullptr, c)) << row.type << " " << c;
        // One past the median's last command, 33132, so it belongs to no row and each class has to
        // refuse it.
        EXPECT_FALSE(info->CreateByCommand(nullptr, nullptr, nullptr, 33133)) << row.type;
        for (int place = 0; place < 3; ++place)
            EXPECT_EQ(row.offered[place] == '1', info->IsOffered(place)) << row.type << " place " << place;
    }
    // The classes without an entry of their own leave the entry as preset and are never offered.
    for (int type : {0, 2, 4})
    {
        // One string serves as both key and caption, so a write to either would show.
        CString key("preset");
        UINT_PTR command = 7;
        UINT flags = 0;
        byType.at(type)->GetMenuItem(&resource, key, key, command, flags);
        EXPECT_EQ(CString("preset"), key);
        EXPECT_EQ(7u, command);
        for (int place = 0; place < 3; ++place)
            EXPECT_FALSE(byType.at(type)->IsOffered(place)) << type;
    }

    // The popup commands give their rate; the median's its size.
    auto five = byType.at(1)->CreateByCommand(nullptr, nullptr, nullptr, 33129);
    // The second averaging command gives a margin of 2, that is 2 x 2 + 1 = 5 pixels across.
    // Create without a command gives rate 1 instead.
    EXPECT_EQ(5, dynamic_cast<AnaFilterAverage&>(*five).GetMargin() * 2 + 1);
    EXPECT_EQ(1, dynamic_cast<AnaFilterAverage&>(*byType.at(1)->Create(nullptr, nullptr, nullptr)).GetRate());

    // One object from each family: point, line and area.
    Object spot(e_Point), line(e_ProfLine), area(e_HistEllipse);
    for (const auto& [type, info] : byType)
    {
        // Type 10 accepts the image alone, type 8 the image and areas, the rest any of the four. A
        // null object stands for the image.
        const bool imageOnly = type == 10;
        const bool noSpotsOrLines = imageOnly || type == 8;
        EXPECT_TRUE(info->IsApplicable(nullptr)) << type;
        EXPECT_EQ(!noSpotsOrLines, info->IsApplicable(&spot)) << type;
        EXPECT_EQ(!noSpotsOrLines, info->IsApplicable(&line)) << type;
        EXPECT_EQ(!imageOnly, info->IsApplicable(&area)) << type;
    }
}

TEST(AnaFilter, ApplyDispatchesByBaseTypeAndLeavesOtherObjectsAlone)
{
    CRefcountPtr<DispatchFilter> filter(new DispatchFilter);
    FilterRun run(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    double values[4] = {1, 2, 3, 4}, final[4] = {5, 6, 7, 8};
    // A null object selects the image operation.
    filter->Apply(nullptr, values, final, 2, 2, run);
    // The first three types belong to the point, line and area families. The remaining five must
    // run nothing, so the text ends after "area" with one word per dispatched call.
    for (int type : {e_Point, e_ProfPolyline, e_HistCircle, e_Label, e_Ruler, e_MeasureAngle, e_DrawText, e_Reference})
    {
        Object object(type);
        filter->Apply(&object, values, final, 2, 2, run);
    }
    EXPECT_EQ("image point line area ", filter->ran);
}

// The unknown keys stand on both sides of the rate, one of them a nested record, so skipping has
// to consume whole records and reading has to continue after the known key.
TEST(AnaFilter, LoadSkipsUnknownKeysAndReportsTheChangeOnce)
{
    CIStreamText in;
    in.OpenFromString("filter_average\n{\n mystery\n {\n  deep int {1}\n }\n rate int {3}\n other string {x}\n}\n", "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    CRefcountPtr<AnaFilterAverage> filter(new AnaFilterAverage(5));
    ChangeCounter counter;
    filter->AddSink(counter);
    filter->Load(&in);
    EXPECT_EQ(3, filter->GetRate());
    // A load counts as one change however many values it reads.
    EXPECT_EQ(1, counter.changed);
    // No further record can be begun, so the trailing unknown value was consumed as well.
    EXPECT_FALSE(in.BeginRecordIn(name)) << "the whole record was read";
    filter->SetRate(5);
    EXPECT_EQ(2, counter.changed) << "setters report too";
    // counter is declared after filter and destroyed before it, so it is taken off while both
    // exist.
    filter->RemoveSink(counter);
}

// The value is text where a whole number is required. The stream raises the error, and the filter
// keeps the rate of 5 it had before.
TEST(AnaFilter, WrongValueKindsAreTheStreamsFormatError)
{
    CIStreamText in;
    in.OpenFromString("filter_average\n{\n rate string {three}\n}\n", "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    CRefcountPtr<AnaFilterAverage> filter(new AnaFilterAverage(5));
    bool formatError = false;
    try
    {
        filter->Load(&in);
    }
    catch (CArchiveException* e)
    {
        formatError = true;
        // MFC exceptions caught by pointer are released with Delete.
        e->Delete();
    }
    EXPECT_TRUE(formatError);
    EXPECT_EQ(5, filter->GetRate());
}

TEST(FilterRun, ScratchAndMemoryGrowWithZerosAndNoAccessIsTheNullAccess)
{
    FilterWorkBuffers buffers;
    FilterRun run(nullptr, nullptr, nullptr, 2, &buffers, nullptr);
    // A request for no values gives null, so a caller must not read from it.
    EXPECT_EQ(nullptr, run.GetScratch(0));
    // New storage is zeroed, which the last of the three values shows.
    double* scratch = run.GetScratch(3);
    EXPECT_EQ(0.0, scratch[2]);
    scratch[0] = 7;
    // Asks again instead of using the earlier pointer, because growing from 3 to 5 values may move
    // the storage. The 7 must come along, and the added values must be zero.
    EXPECT_EQ(7.0, run.GetScratch(5)[0]) << "kept storage";
    EXPECT_EQ(0.0, run.GetScratch(5)[4]);
    // The size follows the largest request and isn't a sum of the requests.
    EXPECT_EQ(5u, buffers.scratch.size());
    // Memory is a separate buffer from scratch, with its own size.
    run.GetMemory(4);
    EXPECT_EQ(4u, buffers.memory.size());
    // The run was given no access object, so it hands out the shared null one and callers needn't
    // test for null.
    EXPECT_EQ(&FilterOutsideAccessNull::Instance(), &run.GetAccess());
    EXPECT_EQ(nullptr, run.GetMetadataMap()) << "no chain";
}
