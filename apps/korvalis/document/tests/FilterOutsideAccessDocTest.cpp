/*
 * Checks how short-lived command objects reach a document's measurements and probed data. Commands
 * made one after another on the same document must receive the same probed data and temperature
 * buffer, which are kept through a record in the document's user data. A small thermogram with
 * known temperatures feeds the spots, and the spot class has to be registered before the probed
 * data can clone them. The second test covers conversion to intensities, where a spot's own
 * correction applies during the call and the thermogram's values must be back afterwards.
 */
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/filters/tests/support/CorrectionFilter.h"

#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/probes/ThermoDocProbeTempBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
// The index is the one given to the spot when it was created, not its position in the document's
// list.
ObjectMeasurementKey SpotValue(int index)
{
    ObjectMeasurementKey id;
    id.measurement = 0;
    id.index = index;
    id.kind = ObjectMeasurementKey::e_Spot;
    return id;
}

// A 3 x 3 thermogram of the linear test type whose temperatures are 300 + 10 y + x.
struct Picture
{
    Picture()
    {
        test::RegisterTestTypes();
        thermo = CThermo::Create();
        thermo->m_typeId = test::kLinearTypeId;
        thermo->m_width = 3;
        thermo->m_height = 3;
        // i / 3 is the row and i % 3 the column, so i = 7 lies at x = 1, y = 2 and gets 300 + 20 +
        // 1 = 321.
        for (int i = 0; i < 9; ++i)
            temperatures.push_back(300.0 + 10 * (i / 3) + i % 3);
        // The thermogram only borrows the vector's memory, so the vector must not grow after this.
        thermo->m_temperatures = temperatures.data();
    }
    // Takes the borrowed pointer away before the members are released, so the thermogram is not
    // left pointing into the vector's memory, even if someone else still holds a reference to it.
    ~Picture() { thermo->m_temperatures = nullptr; }
    std::vector<double> temperatures;
    CRefcountPtr<CThermo> thermo;
};

TEST(FilterOutsideAccessDoc, CommandsShareTheDocumentsProbedDataAndReadItsObjects)
{
    // The probed data clones the spot through the program's own spot class.
    RegisterAnaObjectClass(&AnaPointObj::GetClassInfoStatic());
    ThermoDoc doc;
    Picture picture;
    auto* spot = new AnaPointObj(doc.GetAnaObjectOwner(), 0, POINT{1, 2});
    doc.GetAnalysisObjects()->AddObject(spot);
    // Gives the spot its value from the thermogram; the first command reads it below as 321, the
    // temperature at (1, 2).
    spot->Calculate(picture.thermo);

    // Held outside the blocks, so the first data and buffer stay alive while the second command
    // runs. Otherwise a new object could happen to get the same address and the comparison would
    // prove nothing.
    CRefcountPtr<ThermoDocProbedData> first, second;
    CRefcountPtr<ThermoDocProbeTempBuffer> firstBuffer, secondBuffer;
    {
        FilterOutsideAccessDoc command(&doc, picture.thermo);
        double value = 0;
        EXPECT_TRUE(command.GetMeasurement(SpotValue(0), &value));
        EXPECT_EQ(321, value);
        EXPECT_FALSE(command.GetMeasurement(SpotValue(1), &value));
        ASSERT_TRUE(command.GetProbedData(first, firstBuffer));
    }
    IUserData* record = doc.GetUserData()->GetData("FilterOutsideAccessDoc");
    ASSERT_NE(nullptr, record);
    {
        FilterOutsideAccessDoc command(&doc, picture.thermo);
        ASSERT_TRUE(command.GetProbedData(second, secondBuffer));
        EXPECT_EQ(static_cast<ThermoDocProbedData*>(first), static_cast<ThermoDocProbedData*>(second));
        EXPECT_EQ(static_cast<ThermoDocProbeTempBuffer*>(firstBuffer),
                  static_cast<ThermoDocProbeTempBuffer*>(secondBuffer));
        // A null target is allowed and merely asks whether the measurement exists.
        EXPECT_TRUE(command.GetMeasurement(SpotValue(0), nullptr));
    }
    // The second command must have found the record and not replaced it.
    EXPECT_EQ(record, doc.GetUserData()->GetData("FilterOutsideAccessDoc"));
    // The live data answers the document's own parts, and its own clones of the objects.
    EXPECT_EQ(doc.GetFilterList(), first->GetFilterList());
    ASSERT_EQ(1u, first->GetObjects().size());
    // The probed data works on a clone: a different object that carries the same index.
    EXPECT_NE(spot, first->GetObjects()[0]);
    EXPECT_EQ(spot->GetIndex(), first->GetObjects()[0]->GetIndex());
    // A copy of the document's user data leaves the cache behind.
    CUserDataContainer copy(*doc.GetUserData());
    EXPECT_EQ(nullptr, copy.GetData("FilterOutsideAccessDoc"));
}

TEST(FilterOutsideAccessDoc, ConvertsWithTheObjectsCorrectionAndRestoresTheThermogram)
{
    RegisterAnaObjectClass(&AnaPointObj::GetClassInfoStatic());
    ThermoDoc doc;
    Picture picture;
    picture.thermo->m_emissivity = 0.9;
    auto* spot = new AnaPointObj(doc.GetAnaObjectOwner(), 3, POINT{0, 0});
    doc.GetAnalysisObjects()->AddObject(spot);
    // The spot's own correction is put into the thermogram for the conversion only.
    picture.thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    spot->GetFilterList()->Add(test::MakeCorrection(picture.thermo, 0.5, 280));
    FilterOutsideAccessDoc command(&doc, picture.thermo);
    const double temperatures[2] = {300, 350};
    double expected[2], intensities[2] = {0, 0};
    // Works out the expected intensities by placing the spot's correction in the thermogram by
    // hand.
    picture.thermo->m_emissivity = 0.5;
    picture.thermo->m_ambient = 280;
    for (int i = 0; i < 2; ++i)
        expected[i] = picture.thermo->T2I(temperatures[i]);
    // Back to values that differ from the correction, so the checks after the call can tell a
    // restored thermogram from one left changed.
    picture.thermo->m_emissivity = 0.9;
    picture.thermo->m_ambient = 0;
    ObjectMeasurementKey id = SpotValue(3);
    id.measurement = ObjectMeasurementKey::kObjectMeasurement;
    EXPECT_TRUE(command.TemperaturesToIntensities(id, temperatures, 2, intensities));
    // Exact comparison is intended, as both sides come from the same conversion with the same
    // parameters.
    EXPECT_EQ(expected[0], intensities[0]);
    EXPECT_EQ(expected[1], intensities[1]);
    EXPECT_EQ(0.9, picture.thermo->m_emissivity);
    EXPECT_EQ(0, picture.thermo->m_ambient);
    // No object has index 4, so the conversion must refuse.
    id.index = 4;
    EXPECT_FALSE(command.TemperaturesToIntensities(id, temperatures, 2, intensities));
    // Without a document there is no probed data.
    FilterOutsideAccessDoc orphan(nullptr, picture.thermo);
    CRefcountPtr<ThermoDocProbedData> data;
    CRefcountPtr<ThermoDocProbeTempBuffer> buffer;
    EXPECT_FALSE(orphan.GetProbedData(data, buffer));
    EXPECT_FALSE(orphan.GetMeasurement(SpotValue(3), nullptr));
}
} // namespace
