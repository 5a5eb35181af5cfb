// Probed document data: the snapshot and the live reference of a document, and the clones of its
// measuring objects.

#include "korvalis/probes/ThermoDocProbedData.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/document/AnalysisExtrema.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/shell/AppMessageSender.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// A document with two spots and an area; the first spot links the second spot (a delta) and a
// label, which measures nothing.
struct ProbedDoc
{
    ProbedDoc()
    {
        // Clones are made through the classes of the objects: the program's own ones.
        RegisterAnaObjectClass(&AnaPointObj::GetClassInfoStatic());
        RegisterAnaObjectClass(&AnaHistObj::GetRectClassInfo());
        first = new AnaPointObj(doc.GetAnaObjectOwner(), 0, POINT{1, 1});
        second = new AnaPointObj(doc.GetAnaObjectOwner(), 1, POINT{2, 2});
        area = new AnaHistObj(doc.GetAnaObjectOwner(), 0, 8, CRect(0, 0, 3, 3));
        label = new AnaLabelObj(&AnaLabelObj::GetClassInfoStatic(), doc.GetAnaObjectOwner(), -1);
        doc.GetAnalysisObjects()->AddObject(first);
        doc.GetAnalysisObjects()->AddObject(second);
        doc.GetAnalysisObjects()->AddObject(area);
        doc.GetAnalysisObjects()->AddObject(label);
        first->SetLinked(second, true);
        first->SetLinked(label, true);
        ExtremaParameters extrema;
        extrema.common.seekHot = 1;
        extrema.common.spotsNumber = 3;
        doc.GetAnalysisExtrema()->SetParameters(extrema);
    }

    ThermoDoc doc;
    AnaPointObj* first;
    AnaPointObj* second;
    AnaHistObj* area;
    AnaObject* label;
};

AnaObject* Find(const std::vector<AnaObject*>& objects, int type, int index)
{
    for (AnaObject* object : objects)
        if (object->GetType() == type && object->GetIndex() == index)
            return object;
    return nullptr;
}

TEST(ThermoDocProbedData, ASnapshotWithoutDocumentIsEmpty)
{
    CRefcountPtr<ThermoDocProbedData> data(new ThermoDocProbedDataCopy(nullptr));
    CRefcountPtr<ThermoDocProbedData> clone = data->Clone();
    for (ThermoDocProbedData* d : {static_cast<ThermoDocProbedData*>(data), static_cast<ThermoDocProbedData*>(clone)})
    {
        CRefcountPtr<CThermo> thermo;
        d->GetThermo(thermo);
        EXPECT_EQ(nullptr, static_cast<CThermo*>(thermo));
        EXPECT_EQ(1, d->GetImageIndex());
        EXPECT_EQ(0, d->GetImageMask());
        EXPECT_TRUE(d->GetObjects().empty());
        EXPECT_TRUE(d->GetFilterList()->IsEmpty());
        ASSERT_NE(nullptr, d->GetRangeOI());
        EXPECT_EQ(nullptr, d->GetAutomationState());
    }
}

TEST(ThermoDocProbedData, ASnapshotClonesOnlyMeasuringObjectsAndLinksAmongThem)
{
    ProbedDoc scene;
    CRefcountPtr<ThermoDocProbedData> data(new ThermoDocProbedDataCopy(&scene.doc));
    const std::vector<AnaObject*>& clones = data->GetObjects();
    ASSERT_EQ(3u, clones.size());
    AnaObject* first = Find(clones, scene.first->GetType(), 0);
    AnaObject* second = Find(clones, scene.second->GetType(), 1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(scene.first, first);
    // The delta's link to the label is dropped; its link to the other spot goes to that spot's clone.
    EXPECT_EQ(std::vector<AnaObject*>{second}, first->GetLinkedObjects());
    EXPECT_EQ(scene.doc.GetAnalysisExtrema()->GetParameters(), *data->GetExtremaParameters());
    EXPECT_EQ(nullptr, data->GetAutomationState());

    // A clone of the snapshot is a deep copy with its own objects.
    CRefcountPtr<ThermoDocProbedData> copy = data->Clone();
    if (data->GetThermoPtr())
    {
        ASSERT_EQ(3u, copy->GetObjects().size());
        EXPECT_NE(clones[0], copy->GetObjects()[0]);
    }
    // Later edits of the document leave the snapshot as it was.
    scene.doc.GetAnalysisObjects()->AddObject(new AnaPointObj(scene.doc.GetAnaObjectOwner(), 2, POINT{0, 0}));
    EXPECT_EQ(3u, data->GetObjects().size());
}

TEST(ThermoDocProbedData, AReferenceRebuildsItsClonesOnlyAfterInvalidatingMessages)
{
    ProbedDoc scene;
    CRefcountPtr<ThermoDocProbedData> data = ThermoDocProbedDataRef::Create(&scene.doc, false);
    EXPECT_EQ(scene.doc.GetFilterList(), data->GetFilterList());
    EXPECT_EQ(scene.doc.GetRangeOI(), data->GetRangeOI());
    EXPECT_EQ(nullptr, data->GetAutomationState());
    ASSERT_EQ(3u, data->GetObjects().size());
    scene.doc.GetAnalysisObjects()->AddObject(new AnaPointObj(scene.doc.GetAnaObjectOwner(), 2, POINT{0, 0}));

    AppMessageSender sender;
    struct Case
    {
        int code;
        int param;
        size_t objects; // after the message
    };
    // Each message is followed by one more document object; stale clones pick it up.
    const Case cases[] = {
        {27, 4, 3}, {21, 0, 3}, {27, 5, 6}, {27, 0, 7}, {13, 0, 8}, {15, 0, 9}, {26, 0, 10}, {31, 0, 11}, {36, 0, 12},
    };
    int index = 3;
    for (const Case& c : cases)
    {
        const AnaObject* before = data->GetObjects()[0];
        sender.SendAppMessage(c.code, c.param, nullptr);
        EXPECT_EQ(c.objects, data->GetObjects().size()) << c.code << " " << c.param;
        if (c.objects == 3)
        {
            EXPECT_EQ(before, data->GetObjects()[0]) << c.code << " " << c.param;
        }
        scene.doc.GetAnalysisObjects()->AddObject(new AnaPointObj(scene.doc.GetAnaObjectOwner(), index++, POINT{0, 0}));
    }

    // A clone is a new reference without clones yet that shares the automation state.
    ThermoDocProbedDataRef::SetConditionStatesFiller(
        [](KaloAutomationState& state) {
            state.GetConditionStates().push_back(KaloConditionState{"hot", 1, {}});
        });
    CRefcountPtr<ThermoDocProbedData> withState = ThermoDocProbedDataRef::Create(&scene.doc, true);
    ThermoDocProbedDataRef::SetConditionStatesFiller(nullptr);
    ASSERT_NE(nullptr, withState->GetAutomationState());
    ASSERT_EQ(1u, withState->GetAutomationState()->GetConditionStates().size());
    CRefcountPtr<ThermoDocProbedData> clone = withState->Clone();
    EXPECT_EQ(withState->GetAutomationState(), clone->GetAutomationState());
    EXPECT_EQ(scene.doc.GetAnalysisObjects()->GetObjects().size() - 1, clone->GetObjects().size());
}
} // namespace
