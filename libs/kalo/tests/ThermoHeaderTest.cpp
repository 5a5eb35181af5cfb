// The common header records and the extra data of document streams.
#include "kalo/types/ThermoHeader.h"
#include "basalt/GPSFrame.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/FormatExtraData.h"
#include "win/Error.h"
#include "win/Exception.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{

// Selects the unit as the application does at start-up; the fixture restores Celsius.
void UseUnit(const char* unit)
{
    // RegCreateKeyEx opens the key when it already exists, so a test can call this several times
    // in a loop and just overwrite the unit.
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Temperature", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                   &key, nullptr);
    // REG_SZ data includes the terminating null, hence the + 1: "C" is stored as two bytes.
    RegSetValueEx(key, "Unit", 0, REG_SZ, reinterpret_cast<const BYTE*>(unit), static_cast<DWORD>(strlen(unit) + 1));
    RegCloseKey(key);
    // The settings are loaded last because the unit has to be in the registry by then.
    LoadTemperatureSettings();
}

// Saved and Load each exercise one direction of the header code on its own: Saved decodes the
// records generically without the header reader, and Load takes records written by hand without
// the header writer. Mistakes that cancel out in a round trip therefore still show.
class ThermoHeaderTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Runs after each test, also after those that never chose a unit. The result is ignored,
        // since the key may not exist. It is deleted before the units are set up again so that no
        // test inherits another's choice.
        RegDeleteKey(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Temperature");
        InitTemperatureUnits();
    }

    // The header of the thermogram in a stream, as name and value text pairs.
    static std::vector<std::pair<std::string, double>> Saved(const CThermo* thermo, BOOL shortForm)
    {
        // SaveThermoHeader writes its records one after another into whatever composite is open,
        // so the helper supplies an enclosing "header" record and steps into it again when
        // reading.
        CStreamMemory stream;
        stream.BeginRecordOut("header");
        stream.BeginCompositeOut();
        SaveThermoHeader(thermo, &stream, shortForm);
        stream.EndCompositeOut();
        stream.SeekBegin();

        std::vector<std::pair<std::string, double>> records;
        CString name;
        EXPECT_TRUE(stream.BeginRecordIn(name));
        stream.BeginCompositeIn();
        // The same name variable that held "header" now receives each inner name. The pairs keep
        // the order of the stream, which the order test relies on.
        while (stream.BeginRecordIn(name))
        {
            // ReadValue hands out a pointer to the value, and kind tells which type is behind it.
            // Kinds other than double, int and bool, such as texts, are listed with the value 0,
            // so for them only the name means anything.
            int kind = 0;
            const void* data = nullptr;
            int length = 0;
            stream.ReadValue(kind, data, length);
            double value = 0;
            if (kind == quarnet::IStream::e_Double)
                value = *static_cast<const double*>(data);
            else if (kind == quarnet::IStream::e_Int || kind == quarnet::IStream::e_Bool)
                value = *static_cast<const int*>(data);
            records.emplace_back(name.GetString(), value);
        }
        return records;
    }

    // Reads records written by `write` into the thermogram; the names the header did not take.
    static std::vector<std::string> Load(CThermo* thermo, const std::function<void(IOStream&)>& write)
    {
        // Unlike in Saved, the records stand at the top level of the stream with no composite
        // around them.
        CStreamMemory stream;
        write(stream);
        stream.SeekBegin();
        std::vector<std::string> skipped;
        CString name;
        while (stream.BeginRecordIn(name))
        {
            // A name that is refused leaves its value unread, so the record must be skipped before
            // the next BeginRecordIn. A name that is taken has consumed its value already.
            if (!LoadThermoHeaderValue(thermo, &stream, name))
            {
                skipped.push_back(name.GetString());
                stream.SkipRecord();
            }
        }
        return skipped;
    }
};

// Drops the values but keeps order and duplicates, so comparing the result checks the sequence as
// well as the set of records.
std::vector<std::string> Names(const std::vector<std::pair<std::string, double>>& records)
{
    std::vector<std::string> names;
    for (const auto& r : records)
        names.push_back(r.first);
    return names;
}

CRefcountPtr<CThermo> FullThermo()
{
    auto t = CThermo::Create();
    // Every presence bit is set, so each record that depends on a flag gets written.
    t->m_presence = 0xFFFFFFFFu;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    // A fresh thermogram has the range 0 to -1, which counts as empty. Without a real range here
    // the two range_oi records would be missing from the long form.
    t->m_roiMin = 10;
    t->m_roiMax = 20;
    std::snprintf(t->m_message, sizeof(t->m_message), "note");
    std::snprintf(t->m_unit, sizeof(t->m_unit), "mK");
    return t;
}

TEST_F(ThermoHeaderTest, RecordsFollowTheirFlagsInFixedOrder)
{
    const std::vector<std::string> shortForm = {
        "temperature_metric", "value_difference",   "correction_mode",     "emissivity",
        "ambient_k",          "atmosphere_k",       "transmission",        "humidity",
        "distance",           "extopt_temperature", "extopt_transmission", "current_min_k",
        "current_max_k",      "dspl_min_intensity", "dspl_max_intensity",  "datetime"};
    // The long form starts with the complete short form and only appends to it: 16 records, then
    // 17 more.
    std::vector<std::string> longForm = shortForm;
    for (const char* n : {"fullmin_k", "fullmax_k", "message", "unit", "sensitivity_k", "range_oi_min_k",
                          "range_oi_max_k", "A0", "B0", "A1", "B1", "A2", "B2", "A3", "B3", "A4", "B4"})
        longForm.push_back(n);

    auto full = FullThermo();
    EXPECT_EQ(Names(Saved(full, TRUE)), shortForm);
    EXPECT_EQ(Names(Saved(full, FALSE)), longForm);

    // Without flags only the two value flags and the coefficients remain; an empty range of
    // interest is left out.
    auto bare = CThermo::Create();
    // In the long form the ten coefficients are written even when they are all zero, which gives
    // 12 records; the short form keeps just the first two.
    std::vector<std::string> bareNames = {"temperature_metric", "value_difference"};
    for (const char* n : {"A0", "B0", "A1", "B1", "A2", "B2", "A3", "B3", "A4", "B4"})
        bareNames.push_back(n);
    EXPECT_EQ(Names(Saved(bare, FALSE)), bareNames);
    EXPECT_EQ(Names(Saved(bare, TRUE)), (std::vector<std::string>{"temperature_metric", "value_difference"}));
}

TEST_F(ThermoHeaderTest, TemperaturesAreStoredInKelvinAndReadBackInTheCurrentUnit)
{
    // A temperature converts with scale and offset, a sensitivity is a difference and converts
    // with the scale alone. For Fahrenheit, 68 becomes (68 - 32) / 1.8 + 273.15 = 293.15 K, while
    // 1.8 becomes 1.8 / 1.8 = 1.0 K.
    struct Case
    {
        const char* unit;
        double ambient, ambientKelvin;
        double sensitivity, sensitivityKelvin;
    };
    const Case cases[] = {
        {"C", 20.0, 293.15, 0.1, 0.1},
        {"F", 68.0, 293.15, 1.8, 1.0},
        {"K", 300.0, 300.0, 0.05, 0.05},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        // The unit must be current before saving and loading, because both convert at that moment.
        UseUnit(c.unit);
        auto t = CThermo::Create();
        t->m_presence = CThermo::pfAmbient | CThermo::pfSensitivity | CThermo::pfDisplayRange;
        t->m_ambient = c.ambient;
        t->m_sensitivity = c.sensitivity;
        t->m_displayMin = 1000; // signal values are not converted
        t->m_displayMax = 2000;
        // None of the expected values is 0, so a record that was not written fails the checks
        // below.
        double stored = 0, storedDelta = 0, storedDisplay = 0;
        // The long form is needed here, as the short form has no sensitivity_k.
        for (const auto& [name, value] : Saved(t, FALSE))
        {
            if (name == "ambient_k")
                stored = value;
            else if (name == "sensitivity_k")
                storedDelta = value;
            else if (name == "dspl_max_intensity")
                storedDisplay = value;
        }
        EXPECT_NEAR(stored, c.ambientKelvin, 1e-9);
        EXPECT_NEAR(storedDelta, c.sensitivityKelvin, 1e-9);
        EXPECT_EQ(storedDisplay, 2000);

        auto back = CThermo::Create();
        EXPECT_TRUE(Load(back,
                         [&](IOStream& s)
                         {
                             s.BeginRecordOut("ambient_k");
                             s.WriteDbl(c.ambientKelvin);
                             s.BeginRecordOut("sensitivity_k");
                             s.WriteDbl(c.sensitivityKelvin);
                         })
                        .empty());
        EXPECT_NEAR(back->m_ambient, c.ambient, 1e-9);
        EXPECT_NEAR(back->m_sensitivity, c.sensitivity, 1e-9);
        // Only the two values that were read set their flags; the display range, absent from these
        // records, stays unflagged.
        EXPECT_EQ(back->m_presence, uint32_t(CThermo::pfAmbient | CThermo::pfSensitivity));
    }
}

TEST_F(ThermoHeaderTest, ReadingTakesOnlyTheHeaderNamesAndSetsTheirFlags)
{
    auto t = CThermo::Create();
    // Set beforehand so that reading temperature_metric as FALSE has a bit to clear.
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    const std::vector<std::string> skipped =
        Load(t,
             [](IOStream& s)
             {
                 s.BeginRecordOut("A3");
                 s.WriteDbl(1.5);
                 s.BeginRecordOut("B0");
                 s.WriteDbl(-2.0);
                 // Near misses of the coefficient names: index past 4, wrong letter, no digit, two
                 // digits, lower case. Names are case-sensitive, hence "Ambient_k", and
                 // value_difference is refused on reading although the writer emits it.
                 for (const char* other : {"A5", "C1", "A", "A33", "a1", "value_difference", "Ambient_k"})
                 {
                     s.BeginRecordOut(other);
                     s.WriteDbl(9.0);
                 }
                 s.BeginRecordOut("temperature_metric");
                 s.WriteBool(FALSE);
                 s.BeginRecordOut("range_oi_min_k");
                 // The unit is Celsius here, so 283.15 K must arrive as 10 and 373.15 K below as
                 // 100.
                 s.WriteDbl(283.15);
                 s.BeginRecordOut("fullmax_k");
                 s.WriteDbl(373.15);
                 s.BeginRecordOut("correction_mode");
                 s.WriteInt(2);
             });
    EXPECT_EQ(skipped, (std::vector<std::string>{"A5", "C1", "A", "A33", "a1", "value_difference", "Ambient_k"}));
    EXPECT_EQ(t->m_A[3], 1.5f);
    EXPECT_EQ(t->m_B[0], -2.0f);
    EXPECT_EQ(t->m_A[4], 0.0f);
    EXPECT_EQ(t->m_valueFlags, 0u);
    EXPECT_NEAR(t->m_roiMin, 10.0, 1e-9);
    EXPECT_NEAR(t->m_fullMax, 100.0, 1e-9);
    EXPECT_EQ(t->m_correctionMode, 2);
    // One of the two full-range records is enough to set pfFullRange. The range of interest, the
    // coefficients and temperature_metric set no presence flag.
    EXPECT_EQ(t->m_presence, uint32_t(CThermo::pfFullRange | CThermo::pfCorrectionMode));
}

TEST_F(ThermoHeaderTest, LongTextsAreCutToTheirFields)
{
    auto t = CThermo::Create();
    const std::string message(300, 'm');
    // A two-byte character straddling the unit field's end is not split.
    const std::string unit = std::string(9, 'u') + "\xC2\xB0" + "C";
    Load(t,
         [&](IOStream& s)
         {
             s.BeginRecordOut("message");
             s.WriteStr(message.c_str());
             s.BeginRecordOut("unit");
             s.WriteStr(unit.c_str());
         });
    EXPECT_EQ(std::string(t->m_message), message.substr(0, 255));
    // Neither the first byte of the two-byte character nor the "C" behind it is kept.
    EXPECT_EQ(std::string(t->m_unit), std::string(9, 'u'));
    // A text that had to be cut still counts as present.
    EXPECT_EQ(t->m_presence, uint32_t(CThermo::pfMessage | CThermo::pfUnitText));
}

TEST_F(ThermoHeaderTest, RecordOfTheWrongKindRaises)
{
    auto t = CThermo::Create();
    bool raised = false;
    try
    {
        Load(t,
             [](IOStream& s)
             {
                 s.BeginRecordOut("emissivity");
                 s.WriteStr("0.95");
             });
    }
    catch (CException* e)
    {
        // The exception is thrown as a pointer, so the catcher has to release it with Delete.
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    // The text is not parsed as a number, and the flag may be set only once the value has been
    // read.
    EXPECT_EQ(t->m_presence, 0u);
}

// Fills the fields directly, so positions outside the valid range can be built too.
CGPSFrame Gps(const char* time, double latitude, double longitude)
{
    CGPSFrame gps;
    gps.m_time = time;
    gps.m_latitude = latitude;
    gps.m_longitude = longitude;
    return gps;
}

TEST_F(ThermoHeaderTest, ExtraDataIsWrittenOnlyForAValidPosition)
{
    struct Case
    {
        CGPSFrame gps;
        bool written;
    };
    // The limits themselves are valid: -90 and 180 pass, 91 and -180.5 do not. Good coordinates
    // without a time are invalid as well.
    const Case cases[] = {
        {Gps("12:00:00", 48.1, 11.5), true},    {Gps("12:00:00", -90, 180), true}, {Gps("12:00:00", 91, 11.5), false},
        {Gps("12:00:00", 48.1, -180.5), false}, {Gps("", 48.1, 11.5), false},      {CGPSFrame(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.gps.m_latitude << " " << c.gps.m_longitude);
        CFormatExtraData extra(c.gps);
        EXPECT_EQ(extra.IsPositionValid() != 0, c.written);
        CStreamMemory stream;
        extra.Save(&stream);
        // For an invalid position not even a record name is written; the stream stays empty.
        EXPECT_EQ(stream.GetSize() > 0, c.written);
        if (!c.written)
            continue;

        stream.SeekBegin();
        CString name;
        // The caller consumes the record name, and Load continues from the value behind it.
        ASSERT_TRUE(stream.BeginRecordIn(name));
        EXPECT_EQ(name, "kalo_extra_data");
        CFormatExtraData back;
        back.Load(&stream);
        EXPECT_EQ(back.m_gps.m_time, c.gps.m_time);
        EXPECT_EQ(back.m_gps.m_latitude, c.gps.m_latitude);
        EXPECT_EQ(back.m_gps.m_longitude, c.gps.m_longitude);
    }
}

TEST_F(ThermoHeaderTest, TakingTheFrameReplacesTheThermogramsOnlyWhenValid)
{
    auto t = CThermo::Create();
    // The coordinates are fine, but the empty time makes the frame invalid, so none is created.
    CFormatExtraData(Gps("", 1, 2)).TakeGPSFrame(t);
    EXPECT_EQ(t->m_gps, nullptr);
    CFormatExtraData(Gps("10:00", 1, 2)).TakeGPSFrame(t);
    ASSERT_NE(t->m_gps, nullptr);
    CFormatExtraData(Gps("11:00", 3, 4)).TakeGPSFrame(t);
    EXPECT_EQ(t->m_gps->m_time, "11:00");
    // Latitude 95 is out of range, so the frame taken at 11:00 with latitude 3 stays in place.
    CFormatExtraData(Gps("12:00", 95, 4)).TakeGPSFrame(t);
    EXPECT_EQ(t->m_gps->m_latitude, 3);
}

} // namespace
