// Dynamic emissivity: per-pixel maps with their "emap"/"bmap" records, adaptive emissivity over
// the pixel's apparent temperature, and the record keys that create either kind.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "kalo_desk/DynamicEmissivity.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/DynamicEAByTemperature.h"
#include "testsupport/Seeds.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quarnet;

namespace
{
using Values = std::vector<double>;

// An image type whose pixel temperature is raw / emissivity (so the black-body reading is the raw
// value itself). Registered before any lookup builds the registry's type list.
class InverseType : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 9311;
    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile&, int) override { return 0; }
    BOOL Load(CThermo*, CFile&, unsigned) override { return FALSE; }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    BOOL Save(const CThermo*, CFile&, const double*) override { return FALSE; }
    void RawToTemperature(const CThermo*, double*, int, const RECT*) override {}
    void RawBufferToTemperature(const CThermo*, const WORD*, int, double*, int, const RECT*) override {}
    double GetPixelTemperature(const CThermo* thermo, int x, int y) override
    {
        if (x < 0 || y < 0 || x >= thermo->m_width || y >= thermo->m_height)
            return InvalidTemperature();
        return thermo->m_raw[y * thermo->RawDataWidth() + x] / thermo->m_emissivity;
    }
    KaloConversion GetRawToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return &Zero; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return &Zero; }
    CString GetName() override { return "Inverse"; }
    void GetExtensions(const CThermo*, CString*, CString*) override {}
    using CKaloType::Load;
    using CKaloType::Save;

private:
    static double Zero(const CThermo*, const double*) { return 0; }
};
InverseType g_inverseType;
const bool g_inverseRegistered = (RegisterObject(&g_inverseType), true);

CString Saved(const IDynamicEA& dynamic)
{
    COStreamText out;
    out.BeginRecordOut("filter");
    out.BeginCompositeOut();
    dynamic.SaveValues(&out);
    out.EndCompositeOut();
    return out.GetString();
}

// Reads every record of a filter record as the filter does: the first key of a dynamic emissivity
// creates the object, each further key is handed to it. Throws what the stream throws.
CRefcountPtr<IDynamicEA> LoadAll(const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    if (!in.BeginRecordIn(name))
        throw std::runtime_error("no record");
    in.BeginCompositeIn();
    CRefcountPtr<IDynamicEA> dynamic;
    while (in.BeginRecordIn(name))
        if ((!dynamic && !CreateDynamicEA(name, dynamic)) || !dynamic->LoadValue(&in, name))
            in.SkipRecord();
    return dynamic;
}

// A filter record with binary items of the given byte counts under the given keys.
CString RawRecord(const std::vector<std::pair<const char*, int>>& items)
{
    const Values filler(64, 0.5);
    COStreamText out;
    out.BeginRecordOut("filter");
    out.BeginCompositeOut();
    for (const auto& [key, bytes] : items)
    {
        out.BeginRecordOut(key);
        out.WriteBin(filler.data(), bytes, IOStream::e_PackNone);
    }
    out.EndCompositeOut();
    return out.GetString();
}

CRefcountPtr<CThermo> MakeThermo(double emissivity)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 2;
    thermo->m_height = 1;
    thermo->m_typeId = InverseType::kId;
    thermo->m_emissivity = emissivity;
    thermo->AllocRawData();
    thermo->m_raw[0] = 300;
    thermo->m_raw[1] = 340;
    return thermo;
}
} // namespace

TEST(DynamicEAByMap, SlotsFollowWhichArraysArePresent)
{
    CRefcountPtr<CDynamicEAByMap> empty(new CDynamicEAByMap());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->IsPositionIndependent());
    EXPECT_EQ(empty->Begin(), empty->End());
    EXPECT_EQ("Map", empty->GetName());

    // Background only: no emissivity, so the correction set's emissivity stays in its place.
    CRefcountPtr<CDynamicEAByMap> background(new CDynamicEAByMap(3, {}, {290, 291, 292}, "/maps/a.emf"));
    EXPECT_FALSE(background->HasEmissivity());
    EXPECT_TRUE(background->HasBackground());
    EXPECT_FALSE(background->IsEmpty());
    EXPECT_FALSE(background->IsPositionIndependent());
    double e = 0.93, b = 0;
    uint64_t position = background->Begin();
    background->Next(position);
    background->GetValues(position, nullptr, 0, 0, e, b);
    EXPECT_DOUBLE_EQ(0.93, e);
    EXPECT_DOUBLE_EQ(291, b);
    background->GetValues(background->End(), nullptr, 0, 0, e, b);
    EXPECT_DOUBLE_EQ(291, b) << "a position past the end writes nothing";
    EXPECT_EQ("/maps/a.emf", background->GetPath());

    // Walk: every value in order, End after the last.
    CRefcountPtr<CDynamicEAByMap> both(new CDynamicEAByMap(3, {0.5, 0.6, 0.7}, {280, 281, 282}, ""));
    Values walked;
    for (uint64_t p = both->Begin(); p != both->End(); both->Next(p))
    {
        both->GetValues(p, nullptr, 0, 0, e, b);
        walked.push_back(e);
        walked.push_back(b);
    }
    EXPECT_EQ((Values{0.5, 280, 0.6, 281, 0.7, 282}), walked);

    // Clearing the emissivity keeps the count while background values remain; clearing both
    // empties the map.
    both->Clear(true, false);
    EXPECT_FALSE(both->HasEmissivity());
    EXPECT_EQ(3u, both->GetCount());
    EXPECT_EQ(3u, both->End());
    both->Clear(false, true);
    EXPECT_TRUE(both->IsEmpty());
    EXPECT_EQ(0u, both->GetCount());
    EXPECT_TRUE(both->IsPositionIndependent());

    EXPECT_THROW(CDynamicEAByMap(3, {0.5, 0.6}, {}, ""), std::invalid_argument);
}

TEST(DynamicEAByMap, RecordsWriteEmissivityFirstAndReadInEitherOrder)
{
    CRefcountPtr<CDynamicEAByMap> map(new CDynamicEAByMap(2, {0.25, 0.75}, {300.5, 301.5}, "x.emf"));
    const CString text = Saved(*map);
    const int emap = text.Find("emap");
    const int bmap = text.Find("bmap");
    ASSERT_GE(emap, 0);
    EXPECT_GT(bmap, emap);

    const auto check = [](const CRefcountPtr<IDynamicEA>& loaded) {
        auto* read = dynamic_cast<CDynamicEAByMap*>(static_cast<IDynamicEA*>(loaded));
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(2u, read->GetCount());
        EXPECT_EQ((Values{0.25, 0.75}), read->GetEmissivityValues());
        EXPECT_EQ((Values{300.5, 301.5}), read->GetBackgroundValues());
        EXPECT_TRUE(read->GetPath().IsEmpty()) << "the path is never stored";
    };
    check(LoadAll(text));

    // Background first, written by hand.
    COStreamText out;
    out.BeginRecordOut("filter");
    out.BeginCompositeOut();
    const Values background{300.5, 301.5}, emissivity{0.25, 0.75};
    out.BeginRecordOut("bmap");
    out.WriteBin(background.data(), 16, IOStream::e_PackNone);
    out.BeginRecordOut("emap");
    out.WriteBin(emissivity.data(), 16, IOStream::e_PackNone);
    out.EndCompositeOut();
    check(LoadAll(out.GetString()));

    // One array only: the other stays absent.
    CRefcountPtr<CDynamicEAByMap> only(new CDynamicEAByMap(1, {}, {290}, ""));
    CRefcountPtr<IDynamicEA> read = LoadAll(Saved(*only));
    EXPECT_FALSE(read->HasEmissivity());
    EXPECT_TRUE(read->HasBackground());
}

TEST(DynamicEAByMap, MalformedRecordsFailTheStreamCheck)
{
    const std::vector<std::vector<std::pair<const char*, int>>> bad = {
        {{"emap", 16}, {"emap", 16}}, // duplicated
        {{"bmap", 8}, {"bmap", 8}},
        {{"emap", 0}},                // empty
        {{"bmap", 12}},               // not whole doubles
        {{"emap", 16}, {"bmap", 24}}, // unequal lengths
        {{"bmap", 24}, {"emap", 8}},
    };
    for (const auto& items : bad)
    {
        const CString text = RawRecord(items);
        bool refused = false;
        try
        {
            LoadAll(text);
        }
        catch (CArchiveException* e)
        {
            refused = true;
            e->Delete();
        }
        EXPECT_TRUE(refused) << text.GetString();
    }

    // Other keys are not the map's.
    CDynamicEAByMap map;
    CIStreamText in;
    in.OpenFromString(RawRecord({{"emissivity", 8}}), "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.BeginCompositeIn();
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_FALSE(map.LoadValue(&in, name));
}

TEST(DynamicEAByTemperature, EmissivityFollowsTheApparentTemperature)
{
    CRefcountPtr<CDynamicEmissivity> component(new CDynamicEmissivity(0));
    component->SetPoints({{300.0, 0.9}, {350.0, 0.4}});
    CRefcountPtr<CDynamicEAByTemperature> adaptive(new CDynamicEAByTemperature(component));
    EXPECT_EQ(component, adaptive->GetComponent());
    EXPECT_TRUE(adaptive->HasEmissivity());
    EXPECT_FALSE(adaptive->HasBackground());
    EXPECT_TRUE(adaptive->IsPositionIndependent());
    EXPECT_EQ("Adaptive", adaptive->GetName());

    // The walk never ends early: Next stays before End, whatever the image size.
    uint64_t position = adaptive->Begin();
    for (int i = 0; i < 1000; ++i)
        adaptive->Next(position);
    EXPECT_NE(adaptive->End(), position);

    // At emissivity 0.5 the pixels read 600 and 680; the black-body readings 300 and 340 decide.
    // The thermogram keeps its emissivity and the background place is left alone.
    CRefcountPtr<CThermo> thermo = MakeThermo(0.5);
    test::TemperatureSettingsScope kelvin("K");
    double e = 0, b = 123;
    adaptive->GetValues(position, thermo, 0, 0, e, b);
    EXPECT_NEAR(0.9, e, 1e-12);
    adaptive->GetValues(position, thermo, 1, 0, e, b);
    EXPECT_NEAR(0.5, e, 1e-12);
    EXPECT_DOUBLE_EQ(123, b);
    EXPECT_DOUBLE_EQ(0.5, thermo->m_emissivity);

    // A pixel without a temperature keeps the place's value.
    e = 0.77;
    adaptive->GetValues(position, thermo, 5, 5, e, b);
    EXPECT_DOUBLE_EQ(0.77, e);

    // Clearing the background does nothing; clearing the emissivity releases the component, after
    // which nothing is written.
    adaptive->Clear(false, true);
    EXPECT_TRUE(adaptive->HasEmissivity());
    adaptive->Clear(true, false);
    EXPECT_TRUE(adaptive->IsEmpty());
    adaptive->GetValues(position, thermo, 0, 0, e, b);
    EXPECT_DOUBLE_EQ(0.77, e);
}

TEST(DynamicEAByTemperature, RecordKeepsTheComponentsSettings)
{
    CRefcountPtr<CDynamicEmissivity> component(new CDynamicEmissivity(1));
    component->SetPoints({{280.0, 0.8}, {320.0, 0.6}});
    CRefcountPtr<CDynamicEAByTemperature> adaptive(new CDynamicEAByTemperature(component));
    CRefcountPtr<IDynamicEA> read = LoadAll(Saved(*adaptive));
    auto* loaded = dynamic_cast<CDynamicEAByTemperature*>(static_cast<IDynamicEA*>(read));
    ASSERT_NE(nullptr, loaded);
    ASSERT_NE(nullptr, loaded->GetComponent());
    EXPECT_NE(component, loaded->GetComponent());
    ASSERT_EQ(2u, loaded->GetComponent()->GetPoints().size());
    EXPECT_DOUBLE_EQ(0.6, loaded->GetComponent()->GetPoints()[1].emissivity);

    // Without a component nothing is written, and "emap" is not the adaptive kind's key.
    adaptive->Clear(true, true);
    EXPECT_EQ(CRefcountPtr<IDynamicEA>(), LoadAll(Saved(*adaptive)));
    CIStreamText in;
    in.OpenFromString(RawRecord({{"emap", 8}}), "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.BeginCompositeIn();
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_FALSE(adaptive->LoadValue(&in, name));
}

TEST(DynamicEA, CreateDynamicEAByKey)
{
    struct Case
    {
        const char* key;
        bool map, adaptive;
    };
    for (const Case& c : {Case{"emap", true, false}, Case{"bmap", true, false},
                          Case{"adaptive_emissivity", false, true}, Case{"emissivity", false, false}})
    {
        CRefcountPtr<IDynamicEA> created;
        EXPECT_EQ(c.map || c.adaptive, CreateDynamicEA(c.key, created)) << c.key;
        EXPECT_EQ(c.map, dynamic_cast<CDynamicEAByMap*>(static_cast<IDynamicEA*>(created)) != nullptr) << c.key;
        EXPECT_EQ(c.adaptive, dynamic_cast<CDynamicEAByTemperature*>(static_cast<IDynamicEA*>(created)) != nullptr)
            << c.key;
    }
    // An unknown key leaves what the reference held.
    CRefcountPtr<IDynamicEA> held(new CDynamicEAByMap());
    IDynamicEA* before = held;
    EXPECT_TRUE(CreateDynamicEA("other", held));
    EXPECT_EQ(before, static_cast<IDynamicEA*>(held));
    // A default adaptive emissivity has a component of its own.
    CRefcountPtr<CDynamicEAByTemperature> standard(new CDynamicEAByTemperature());
    EXPECT_TRUE(standard->HasEmissivity());
}

// Seeds of the filter-chain fuzz target: emissivity filter records carrying maps that fit the
// target's 24 x 16 image, a short map, an adaptive emissivity, and the malformed map records.
TEST(DynamicEA, FilterChainSeedsWithDynamicEmissivity)
{
    const int pixels = 24 * 16;
    Values emissivity(pixels), background(pixels);
    for (int i = 0; i < pixels; ++i)
    {
        emissivity[size_t(i)] = 0.3 + 0.6 * (i % 17) / 16.0;
        background[size_t(i)] = 15.0 + (i % 7);
    }
    using Item = std::pair<const char*, Values>;
    const auto chainRecord = [](const char* chain, const std::vector<Item>& items) {
        COStreamText out;
        out.BeginRecordOut(chain);
        out.BeginCompositeOut();
        out.BeginRecordOut("filter_emissivity_cont");
        out.BeginCompositeOut();
        out.BeginRecordOut("emissivity");
        out.WriteDbl(0.9);
        out.BeginRecordOut("ambient");
        out.WriteDbl(20.0);
        for (const auto& [key, values] : items)
        {
            out.BeginRecordOut(key);
            out.WriteBin(values.data(), int(values.size() * sizeof(double)), IOStream::e_PackNone);
        }
        out.EndCompositeOut();
        out.EndCompositeOut();
        return out.GetString();
    };
    CRefcountPtr<CDynamicEAByTemperature> adaptive(new CDynamicEAByTemperature());
    COStreamText adaptiveOut;
    adaptiveOut.BeginRecordOut("filters");
    adaptiveOut.BeginCompositeOut();
    adaptiveOut.BeginRecordOut("filter_emissivity_cont");
    adaptiveOut.BeginCompositeOut();
    adaptive->SaveValues(&adaptiveOut);
    adaptiveOut.EndCompositeOut();
    adaptiveOut.EndCompositeOut();

    const Values shortMap(10, 0.5);
    // What the seed's first chain holds: the filter's dynamic emissivity, or a refusal (null).
    enum class Holds
    {
        Map,
        Adaptive,
        Refused
    };
    const struct
    {
        const char* name;
        CString text;
        Holds holds;
        Values emap, bmap;
    } seeds[] = {
        {"dynamic_map.txt",
         chainRecord("filters", {{"emap", emissivity}, {"bmap", background}}) +
             chainRecord("area", {{"bmap", background}}),
         Holds::Map, emissivity, background},
        {"dynamic_map_short.txt",
         chainRecord("filters", {{"emap", shortMap}}) + chainRecord("spot", {{"bmap", shortMap}}),
         Holds::Map,
         shortMap,
         {}},
        {"dynamic_adaptive.txt", adaptiveOut.GetString(), Holds::Adaptive, {}, {}},
        {"dynamic_map_unequal.txt",
         chainRecord("filters", {{"emap", emissivity}, {"bmap", shortMap}}),
         Holds::Refused,
         {},
         {}},
        {"dynamic_map_twice.txt",
         chainRecord("filters", {{"bmap", background}, {"bmap", background}}),
         Holds::Refused,
         {},
         {}},
        {"dynamic_map_empty.txt", chainRecord("filters", {{"emap", {}}}), Holds::Refused, {}, {}},
    };
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        // The first chain's emissivity filter, read item by item as the filter reads it.
        CRefcountPtr<IDynamicEA> dynamic;
        bool refused = false;
        try
        {
            CIStreamText in;
            in.OpenFromString(seed.text, "seed");
            CString name;
            ASSERT_TRUE(in.BeginRecordIn(name));
            in.BeginCompositeIn();
            ASSERT_TRUE(in.BeginRecordIn(name));
            ASSERT_EQ(name, "filter_emissivity_cont");
            in.BeginCompositeIn();
            while (in.BeginRecordIn(name))
                if ((!dynamic && !CreateDynamicEA(name, dynamic)) || !dynamic->LoadValue(&in, name))
                    in.SkipRecord();
        }
        catch (CArchiveException* e)
        {
            refused = true;
            e->Delete();
        }
        EXPECT_EQ(refused, seed.holds == Holds::Refused);
        const auto* map = dynamic_cast<const CDynamicEAByMap*>(static_cast<IDynamicEA*>(dynamic));
        if (seed.holds == Holds::Map)
        {
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->GetEmissivityValues(), seed.emap);
            EXPECT_EQ(map->GetBackgroundValues(), seed.bmap);
        }
        if (seed.holds == Holds::Adaptive)
        {
            EXPECT_NE(dynamic_cast<const CDynamicEAByTemperature*>(static_cast<IDynamicEA*>(dynamic)), nullptr);
        }
        test::SaveFuzzSeed("apps/korvalis/filters/fuzz/corpus/filter_chains", seed.name,
                           std::string_view(seed.text.GetString(), size_t(seed.text.GetLength())));
    }
}
