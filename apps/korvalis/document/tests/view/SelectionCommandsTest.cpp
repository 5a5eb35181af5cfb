// The selection commands of the thermogram view through the view's command route: the object lists
// and enabling rules of the deletes, cut, hide, group and label commands, the object clipboard
// (paste in place and at the context point, labels following their pasted objects, damaged
// blocks), hide, disconnect, group marks, create label, the picture copy and the context menus.
#include "korvalis/document/SelectionCommands.h"

#include "afx/Clipboard.h"
#include "afx/Controls.h"
#include "afx/MDIFrameWnd.h"
#include "afx/Menu.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnaReferenceTempObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/ObjectClipboard.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ScopedObjectClass.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/reports/DialogClipImage.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{

class SelectionTestApp : public KorvalisApp
{
};

// A spot that can carry a label.
class LabelableSpot : public AnaPointObj
{
public:
    using AnaPointObj::AnaPointObj;
    bool CanBeLabeled() override { return true; }
};

// A line that offers two commands of its own: 1015 enabled, 1016 grayed.
class CommandLine : public AnaProfObj
{
public:
    using AnaProfObj::AnaProfObj;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override
    {
        if (command != 1015 && command != 1016)
            return false;
        key = command == 1015 ? "T0001" : "T0002";
        text = command == 1015 ? "Line Values" : "Grayed";
        flags = command == 1015 ? 0 : MF_GRAYED;
        return true;
    }
};

// The messages of the document, in order.
class MessageLog : public AppMessageSubscriber
{
public:
    MessageLog() : AppMessageSubscriber(1) {}
    void OnAppMessage(const AppMessage& m) override { messages.push_back(m); }
    std::vector<AppMessage> Of(int code) const
    {
        std::vector<AppMessage> out;
        for (const AppMessage& m : messages)
            if (m.code == code)
                out.push_back(m);
        return out;
    }
    std::vector<AppMessage> messages;
};

// The bytes of a block of the object clipboard.
std::vector<BYTE> BlockBytes(const std::vector<AnaObject*>& list)
{
    HGLOBAL block = WriteObjectBlock(list);
    if (!block)
        return {};
    std::vector<BYTE> bytes(::GlobalSize(block));
    std::memcpy(bytes.data(), ::GlobalLock(block), bytes.size());
    ::GlobalUnlock(block);
    ::GlobalFree(block);
    return bytes;
}

// A seed of the clipboard fuzz target: the paste mode (1 in place), then the block.
void SaveClipboardSeed(const std::string& name, const std::vector<BYTE>& block, bool inPlace)
{
    std::vector<uint8_t> seed{static_cast<uint8_t>(inPlace ? 1 : 0x50)};
    seed.insert(seed.end(), block.begin(), block.end());
    test::SaveFuzzSeed("apps/korvalis/document/fuzz/corpus/object_clipboard", name, seed);
}

// The label class the pasted labels are made of, registered for as long as the window lives.
struct LabelClassRegistration
{
    AnaObjectClassInfoImpl<AnaLabelObj> labelClass{GetObjectTypeKey(e_Label), e_Label, nullptr};
    test::ScopedObjectClass registration{labelClass};
};

struct SelectionFixture : test::ViewTestApp<SelectionTestApp>, LabelClassRegistration, test::ViewMainFrame
{
    AnalysisObjects* objects = nullptr;

    SelectionFixture() : test::ViewMainFrame(app, {true, false})
    {
        test::RegisterTestTypes();
        if (!doc)
            return;
        objects = doc->GetAnalysisObjects();
        doc->ShowLiveImage(GradientImage::Make(64, 48, test::kLinearTypeId), 1);
        afx::PumpPending();
        view->SetFitToWindow(false);
        doc->GetDisplay().SetZoomPercent(100);
        ::OpenClipboard(nullptr);
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    // The command as the menu or a key sends it to the view.
    void Command(UINT id)
    {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Pump();
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(view, TRUE);
        return ui.m_bEnabled != FALSE;
    }
    template <class T> T* Add(T* object)
    {
        objects->AddObject(object);
        return object;
    }
    AnaPointObj* Spot(int x, int y) { return Add(new LabelableSpot(doc->GetAnaObjectOwner(), -1, CPoint(x, y))); }
    AnaObject* Line(const CRect& r) { return Add(new CommandLine(doc->GetAnaObjectOwner(), -1, e_ProfLine, r)); }
    AnaObject* Reference()
    {
        return Add(new AnaReferenceTempObj(&AnaReferenceTempObj::GetClassInfoStatic(), doc->GetAnaObjectOwner(), -1));
    }
    AnaObject* LabelFor(AnaObject* object)
    {
        auto* label = static_cast<AnaObject*>(labelClass.Create(doc->GetAnaObjectOwner(), -1));
        objects->AttachLabel(object, label);
        return Add(label);
    }
    void Select(std::vector<AnaObject*> list)
    {
        objects->SetActiveObject(list.empty() ? nullptr : list.front(), true, false);
        objects->SetSelection(list);
    }
    std::vector<AnaObject*> OfType(int type) const
    {
        std::vector<AnaObject*> out;
        objects->CollectObjects(out, [type](const AnaObject* o) { return o->GetType() == type; });
        return out;
    }
};
} // namespace

TEST(SelectionCommands, DeleteListsAndEnablingKeepLockedObjectsAndTheirLabels)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaObject* spot = f.Spot(5, 5);
    AnaObject* lockedSpot = f.Spot(9, 9);
    lockedSpot->SetLocked(true);
    AnaObject* spotLabel = f.LabelFor(spot);
    AnaObject* lockedLabel = f.LabelFor(lockedSpot);
    AnaObject* line = f.Line(CRect(2, 2, 20, 12));
    AnaObject* reference = f.Reference();

    // 373: every deletable object, labels of locked objects not among them; a family delete brings
    // the labels of its objects.
    const auto all = CollectDeleteList(*f.objects, ID_SELECTION_DELETE_ALL);
    EXPECT_EQ(std::count(all.begin(), all.end(), lockedSpot), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), lockedLabel), 0);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(CollectDeleteList(*f.objects, ID_SELECTION_DELETE_SPOTS), (std::vector<AnaObject*>{spot, spotLabel}));
    EXPECT_EQ(CollectDeleteList(*f.objects, ID_SELECTION_DELETE_LINES), (std::vector<AnaObject*>{line}));
    EXPECT_TRUE(CollectDeleteList(*f.objects, ID_SELECTION_DELETE_AREAS).empty());
    EXPECT_TRUE(CollectDeleteList(*f.objects, 372).empty());
    EXPECT_FALSE(f.Enabled(ID_SELECTION_DELETE_RULERS));
    EXPECT_TRUE(f.Enabled(ID_SELECTION_DELETE_LINES));

    // Only locked objects selected: nothing to delete or cut; copy stays possible.
    f.Select({lockedSpot, lockedLabel});
    EXPECT_FALSE(f.Enabled(ID_SELECTION_DELETE));
    EXPECT_FALSE(f.Enabled(ID_SELECTION_CUT));
    EXPECT_TRUE(f.Enabled(ID_SELECTION_COPY));
    // Only the reference marker selected: nothing to hide.
    f.Select({reference});
    EXPECT_FALSE(f.Enabled(ID_SELECTION_HIDE));
    f.Select({reference, line});
    EXPECT_TRUE(f.Enabled(ID_SELECTION_HIDE));

    // Delete All through the view keeps the locked spot and its label.
    f.doc->SetModifiedFlag(FALSE);
    f.Command(ID_SELECTION_DELETE_ALL);
    EXPECT_EQ(f.objects->GetObjects(), (std::vector<AnaObject*>{lockedSpot, lockedLabel}));
    EXPECT_TRUE(f.doc->IsModified());
    // The first remaining object is selected alone and active.
    EXPECT_EQ(f.objects->GetActiveObject(), lockedSpot);
    EXPECT_FALSE(f.Enabled(ID_SELECTION_DELETE_ALL));
}

TEST(SelectionCommands, DeleteSelectionSelectAllGroupAndUngroup)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    EXPECT_FALSE(f.Enabled(ID_SELECTION_SELECT_ALL));
    AnaObject* a = f.Spot(3, 3);
    AnaObject* b = f.Spot(6, 6);
    AnaObject* c = f.Line(CRect(10, 10, 30, 20));
    AnaObject* label = f.LabelFor(b);

    f.Command(ID_SELECTION_SELECT_ALL);
    EXPECT_EQ(f.objects->GetSelection().size(), 4u);
    EXPECT_EQ(f.objects->GetActiveObject(), a);

    // Group and ungroup are stored with the objects: both mark the document modified.
    EXPECT_TRUE(f.Enabled(ID_SELECTION_GROUP));
    EXPECT_FALSE(f.Enabled(ID_SELECTION_UNGROUP));
    f.doc->SetModifiedFlag(FALSE);
    f.Command(ID_SELECTION_GROUP);
    EXPECT_TRUE(f.doc->IsModified());
    EXPECT_TRUE(f.objects->IsOneGroup({a, b, c}));
    EXPECT_FALSE(f.Enabled(ID_SELECTION_GROUP));
    EXPECT_TRUE(f.Enabled(ID_SELECTION_UNGROUP));
    f.doc->SetModifiedFlag(FALSE);
    f.Command(ID_SELECTION_UNGROUP);
    EXPECT_TRUE(f.doc->IsModified());
    EXPECT_FALSE(f.objects->IsOneGroup({a, b, c}));
    EXPECT_EQ(f.objects->GetActiveObject(), a);

    // A single object (with its label) is no group to make.
    f.Select({b, label});
    EXPECT_FALSE(f.Enabled(ID_SELECTION_GROUP));
    const int undoSteps = f.doc->GetUndoHistory()->GetUndoCount();
    f.Command(ID_SELECTION_DELETE);
    EXPECT_EQ(f.objects->GetObjects(), (std::vector<AnaObject*>{a, c}));
    EXPECT_EQ(f.objects->GetActiveObject(), a);
    EXPECT_EQ(f.objects->GetSelection(), (std::vector<AnaObject*>{a}));
    // One undo step brings the spot back with its label.
    EXPECT_EQ(f.doc->GetUndoHistory()->GetUndoCount(), undoSteps + 1);
    f.Command(ID_THERMO_UNDO);
    ASSERT_EQ(f.OfType(e_Point).size(), 2u);
    EXPECT_NE(f.objects->FindLabel(f.OfType(e_Point)[1]), nullptr);
}

TEST(SelectionCommands, PasteInPlaceMovesOnWhileItsPlaceIsTaken)
{
    // At 100 % a copy moves on 10 view pixels; at 1500 % one image pixel (15 view pixels).
    const struct
    {
        int zoom;
        int step;
    } cases[] = {{100, 10}, {1500, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        SelectionFixture f;
        ASSERT_NE(f.doc, nullptr);
        f.doc->GetDisplay().SetZoomPercent(c.zoom);
        AnaObject* spot = f.Spot(4, 5);
        f.Select({spot});
        EXPECT_FALSE(f.Enabled(ID_SELECTION_PASTE));
        f.Command(ID_SELECTION_COPY);
        EXPECT_TRUE(f.Enabled(ID_SELECTION_PASTE));
        f.Command(ID_SELECTION_PASTE);
        f.Command(ID_SELECTION_PASTE);
        const auto spots = f.OfType(e_Point);
        ASSERT_EQ(spots.size(), 3u);
        std::vector<CPoint> places;
        for (AnaObject* s : spots)
            places.push_back(s->GetRect().TopLeft());
        std::sort(places.begin(), places.end(), [](CPoint l, CPoint r) { return l.x < r.x; });
        EXPECT_EQ(places[0], CPoint(4, 5));
        EXPECT_EQ(places[1], CPoint(4 + c.step, 5 + c.step));
        EXPECT_EQ(places[2], CPoint(4 + 2 * c.step, 5 + 2 * c.step));
        // The last pasted object is selected alone and active.
        EXPECT_EQ(f.objects->GetSelection().size(), 1u);
        EXPECT_EQ(f.objects->GetActiveObject()->GetRect().TopLeft(), places[2]);
        EXPECT_TRUE(f.doc->IsModified());
        // Each paste is one undo step.
        f.Command(ID_THERMO_UNDO);
        EXPECT_EQ(f.OfType(e_Point).size(), 2u);
    }
}

TEST(SelectionCommands, PastedLabelsFollowTheirOwnPastedObjects)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    // A line and a spot both numbered 0, each with a label; the labels come first in the
    // selection, before their objects, so the clipboard holds them before the objects.
    AnaObject* spot = f.Spot(4, 4);
    AnaObject* line = f.Line(CRect(10, 10, 30, 20));
    ASSERT_EQ(spot->GetIndex(), 0);
    ASSERT_EQ(line->GetIndex(), 0);
    AnaObject* spotLabel = f.LabelFor(spot);
    AnaObject* lineLabel = f.LabelFor(line);
    f.objects->SetActiveObject(spotLabel, true, false);
    f.objects->SetSelection({spotLabel, lineLabel, line, spot});
    SaveClipboardSeed("labels_first", BlockBytes({spotLabel, lineLabel, line, spot}), true);
    SaveClipboardSeed("labels_first_at_point", BlockBytes({spotLabel, lineLabel, line, spot}), false);
    f.Command(ID_SELECTION_COPY);
    f.Command(ID_SELECTION_PASTE);

    const auto spots = f.OfType(e_Point);
    const auto lines = f.OfType(e_ProfLine);
    ASSERT_EQ(spots.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    AnaObject* newSpot = spots[0] == spot ? spots[1] : spots[0];
    AnaObject* newLine = lines[0] == line ? lines[1] : lines[0];
    AnaObject* newSpotLabel = f.objects->FindLabel(newSpot);
    AnaObject* newLineLabel = f.objects->FindLabel(newLine);
    ASSERT_NE(newSpotLabel, nullptr);
    ASSERT_NE(newLineLabel, nullptr);
    EXPECT_NE(newSpotLabel, spotLabel);
    EXPECT_NE(newLineLabel, lineLabel);
    EXPECT_NE(newSpotLabel, newLineLabel);
    // The originals keep their own labels.
    EXPECT_EQ(f.objects->FindLabel(spot), spotLabel);
    EXPECT_EQ(f.objects->FindLabel(line), lineLabel);
    EXPECT_EQ(f.objects->GetCount(), 8);
}

TEST(SelectionCommands, PastedGroupsAreNewGroupsOfTheirOwn)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaObject* a = f.Spot(3, 3);
    AnaObject* b = f.Spot(6, 6);
    AnaObject* c = f.Line(CRect(10, 10, 30, 20));
    AnaObject* d = f.Line(CRect(10, 40, 30, 50));
    f.Select({a, b});
    f.Command(ID_SELECTION_GROUP);
    f.Select({c, d});
    f.Command(ID_SELECTION_GROUP);
    ASSERT_TRUE(f.objects->IsOneGroup({a, b}));
    ASSERT_TRUE(f.objects->IsOneGroup({c, d}));

    f.Select({a, b, c, d});
    f.Command(ID_SELECTION_COPY);
    f.Command(ID_SELECTION_PASTE);
    f.Command(ID_SELECTION_PASTE);
    ASSERT_EQ(f.objects->GetCount(), 12);
    std::vector<AnaObject*> spots, lines;
    for (AnaObject* o : f.OfType(e_Point))
        if (o != a && o != b)
            spots.push_back(o);
    for (AnaObject* o : f.OfType(e_ProfLine))
        if (o != c && o != d)
            lines.push_back(o);
    ASSERT_EQ(spots.size(), 4u);
    ASSERT_EQ(lines.size(), 4u);
    // Each paste made two groups, each as the original was; none joins another group.
    const std::vector<std::vector<AnaObject*>> groups = {
        {a, b}, {c, d}, {spots[0], spots[1]}, {spots[2], spots[3]}, {lines[0], lines[1]}, {lines[2], lines[3]}};
    std::vector<AnaObject*> firsts;
    for (const auto& group : groups)
    {
        EXPECT_TRUE(f.objects->IsOneGroup(group));
        firsts.push_back(group.front());
    }
    for (size_t i = 0; i < firsts.size(); ++i)
        for (size_t j = i + 1; j < firsts.size(); ++j)
            EXPECT_FALSE(f.objects->IsOneGroup({firsts[i], firsts[j]})) << i << " " << j;
    // Selecting an original selects its own group only.
    f.objects->SetSelection({});
    f.objects->SelectWithGroup(a);
    EXPECT_EQ(f.objects->GetSelection().size(), 2u);
}

TEST(SelectionCommands, PasteAtTheContextPointCentresTheFirstObjectThere)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaObject* spot = f.Spot(4, 4);
    AnaObject* line = f.Line(CRect(10, 10, 30, 20));
    f.Select({spot, line});
    f.Command(ID_SELECTION_COPY);
    f.view->GetSelectionContext().contextPoint = CPoint(40, 30);
    EXPECT_TRUE(f.Enabled(ID_SELECTION_PASTE_AT_POINT));
    MessageLog log;
    f.Command(ID_SELECTION_PASTE_AT_POINT);
    ASSERT_EQ(f.objects->GetCount(), 4);
    AnaObject* first = f.objects->GetActiveObject();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetType(), e_Point);
    CPoint client = first->GetCenter();
    f.view->ViewToClient(static_cast<POINT&>(client));
    EXPECT_EQ(client, CPoint(40, 30));
    // The line kept its distance to the spot.
    AnaObject* newLine = f.OfType(e_ProfLine)[1] == line ? f.OfType(e_ProfLine)[0] : f.OfType(e_ProfLine)[1];
    EXPECT_EQ(newLine->GetCenter() - first->GetCenter(), line->GetCenter() - spot->GetCenter());
    // Announced from the last to the first: param 1, then 0 for the first pasted object.
    const auto added = log.Of(AppMsg::ObjectAdded);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].param, 1);
    EXPECT_EQ(added[1].param, 0);
    EXPECT_EQ(added[1].data, first);
}

TEST(SelectionCommands, DamagedBlocksKeepWhatWasReadBeforeTheDamage)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaObject* a = f.Spot(4, 4);
    AnaObject* b = f.Spot(8, 8);
    AnaObject* label = f.LabelFor(b);
    // A block of two spots and the label of the second; the sizes of its first one and two records.
    const std::vector<BYTE> bytes = BlockBytes({a, b, label});
    const size_t size = bytes.size();
    ASSERT_GT(size, 0u);
    const size_t firstSize = BlockBytes({a}).size();
    const size_t twoSize = BlockBytes({a, b}).size();
    SaveClipboardSeed("cut_in_second_record", std::vector<BYTE>(bytes.begin(), bytes.begin() + firstSize + 5), true);

    f.objects->RemoveObjects({a, b, label}, true);
    // Cut inside the second record: the first spot stays; cut anywhere: never a crash.
    auto pasted = PasteObjectBlock(f.doc, bytes.data(), firstSize + 5, true, CPoint());
    EXPECT_EQ(pasted.size(), 1u);
    for (size_t cut = 0; cut < size; cut += 3)
        PasteObjectBlock(f.doc, bytes.data(), cut, true, CPoint());
    // An unknown type name ends the paste there.
    std::vector<BYTE> unknown = bytes;
    const std::string key = "point";
    auto at = std::search(unknown.begin() + static_cast<long>(firstSize), unknown.end(), key.begin(), key.end());
    ASSERT_NE(at, unknown.end());
    *at = 'q';
    SaveClipboardSeed("unknown_type", unknown, true);
    f.objects->Clear();
    pasted = PasteObjectBlock(f.doc, unknown.data(), unknown.size(), true, CPoint());
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->GetType(), e_Point);
    // A label whose object was not pasted keeps its reference and is still pasted.
    f.objects->Clear();
    SaveClipboardSeed("label_without_object", std::vector<BYTE>(bytes.begin() + twoSize, bytes.end()), true);
    pasted = PasteObjectBlock(f.doc, bytes.data() + twoSize, size - twoSize, true, CPoint());
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->GetType(), e_Label);
    FinishPaste(f.doc, f.view, pasted);
    EXPECT_EQ(f.objects->GetActiveObject(), pasted[0]);
}

TEST(SelectionCommands, HideDisconnectAndCreateLabel)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaObject* spot = f.Spot(4, 4);
    AnaObject* line = f.Line(CRect(10, 10, 30, 20));
    AnaObject* reference = f.Reference();

    // Create label: once per object.
    f.Select({spot});
    EXPECT_TRUE(f.Enabled(ID_SELECTION_CREATE_LABEL));
    f.doc->SetModifiedFlag(FALSE);
    f.Command(ID_SELECTION_CREATE_LABEL);
    AnaObject* label = f.objects->FindLabel(spot);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(f.doc->IsModified());
    EXPECT_EQ(f.objects->GetSelectionState(label), AnalysisObjects::e_SelectionSelected);
    EXPECT_FALSE(f.Enabled(ID_SELECTION_CREATE_LABEL));
    EXPECT_EQ(CreateObjectLabel(f.doc, f.view, spot, false), nullptr);
    // Undo takes the label away, redo gives it back.
    f.Command(ID_THERMO_UNDO);
    EXPECT_EQ(f.objects->FindLabel(spot), nullptr);
    f.Command(ID_THERMO_REDO);
    label = f.objects->FindLabel(spot);
    ASSERT_NE(label, nullptr);

    // Disconnect: both directions go, each pair announced with 37.
    AnaObject* other = f.Spot(20, 20);
    spot->SetLinked(line, true);
    other->SetLinked(spot, true);
    // A line that another object links to can be disconnected too.
    f.Select({line});
    EXPECT_TRUE(f.Enabled(ID_SELECTION_DISCONNECT));
    f.Select({spot});
    EXPECT_TRUE(f.Enabled(ID_SELECTION_DISCONNECT));
    {
        MessageLog log;
        f.Command(ID_SELECTION_DISCONNECT);
        const auto pairs = log.Of(AppMsg::ObjectsDisconnected);
        ASSERT_EQ(pairs.size(), 4u);
        EXPECT_EQ(pairs[0].data, spot);
        EXPECT_EQ(pairs[1].data, line);
        EXPECT_EQ(pairs[2].data, other);
        EXPECT_EQ(pairs[3].data, spot);
        EXPECT_EQ(pairs[3].param, 1);
    }
    EXPECT_TRUE(spot->GetLinkedObjects().empty());
    EXPECT_TRUE(other->GetLinkedObjects().empty());
    EXPECT_FALSE(f.Enabled(ID_SELECTION_DISCONNECT));

    // Hide: the spot with its label and the line; the reference marker stays visible.
    f.objects->SetActiveObject(spot, true, false);
    f.objects->SetSelection({spot, line, reference});
    f.doc->SetModifiedFlag(FALSE);
    f.Command(ID_SELECTION_HIDE);
    EXPECT_TRUE(spot->TestState(AnaObject::e_StateHidden));
    EXPECT_TRUE(label->TestState(AnaObject::e_StateHidden));
    EXPECT_TRUE(line->TestState(AnaObject::e_StateHidden));
    EXPECT_FALSE(reference->TestState(AnaObject::e_StateHidden));
    EXPECT_TRUE(f.objects->GetSelection().empty());
    EXPECT_TRUE(f.doc->IsModified());
    // One undo step shows them again.
    f.Command(ID_THERMO_UNDO);
    EXPECT_FALSE(spot->TestState(AnaObject::e_StateHidden));
    EXPECT_FALSE(label->TestState(AnaObject::e_StateHidden));
    EXPECT_FALSE(line->TestState(AnaObject::e_StateHidden));
}

TEST(SelectionCommands, CopyWithNothingSelectedPutsThePictureOnTheClipboard)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.Spot(4, 4);
    f.Select({});
    EXPECT_TRUE(f.Enabled(ID_SELECTION_COPY));
    {
        // The options dialog asks first; Cancel copies nothing.
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        f.Command(ID_SELECTION_COPY);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].templateId, CDialogClipImage::IDD);
        EXPECT_FALSE(::IsClipboardFormatAvailable(CF_BITMAP));
    }
    {
        // OK with the original size and no scale: a bitmap of one pixel per image pixel.
        f.doc->GetDisplay().SetZoomPercent(200);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          dialog.CheckRadioButton(CDialogClipImage::kOriginalSize, CDialogClipImage::kAsOnScreen,
                                                  CDialogClipImage::kOriginalSize);
                          dialog.CheckRadioButton(CDialogClipImage::kBitmap, CDialogClipImage::kMetafile,
                                                  CDialogClipImage::kBitmap);
                          dialog.CheckDlgButton(CDialogClipImage::kIncludeScale, BST_UNCHECKED);
                      });
        f.Command(ID_SELECTION_COPY);
        ASSERT_EQ(script.Requests().size(), 1u);
        ASSERT_TRUE(::OpenClipboard(nullptr));
        auto* bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
        BITMAP info{};
        const bool got = bitmap && ::GetObject(bitmap, sizeof(info), &info) != 0;
        ::CloseClipboard();
        ASSERT_TRUE(got);
        EXPECT_EQ(info.bmWidth, 64);
        EXPECT_EQ(info.bmHeight, 48);
        EXPECT_FALSE(f.Enabled(ID_SELECTION_PASTE));
    }
    {
        // Told to show only with Shift, the next copy goes at once with the stored choice: the
        // picture as the view shows it, as a metafile.
        AfxGetApp()->WriteProfileInt("Clipboard", "ShowClipImageDialog", 0);
        AfxGetApp()->WriteProfileInt("Clipboard", "Placement", 0);
        AfxGetApp()->WriteProfileInt("Clipboard", "ClipFormat", 1);
        test::ModalScript script;
        f.Command(ID_SELECTION_COPY);
        EXPECT_TRUE(script.Requests().empty());
        EXPECT_TRUE(::IsClipboardFormatAvailable(CF_ENHMETAFILE));
    }
}

TEST(SelectionCommands, ContextMenusOfTheImageAndOfAnObject)
{
    SelectionFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaObject* line = f.Line(CRect(10, 10, 30, 20));
    AnaObject* spot = f.Spot(4, 4);
    const auto shown = [&](AnaObject* active, CPoint screen)
    {
        f.Select(active ? std::vector<AnaObject*>{active} : std::vector<AnaObject*>{});
        test::ModalScript script;
        script.PopupMenu(0);
        ::SendMessage(f.view->GetSafeHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.view->GetSafeHwnd()),
                      MAKELPARAM(screen.x, screen.y));
        SelectionFixture::Pump();
        EXPECT_EQ(script.Requests().size(), 1u);
        return script.Requests().empty() ? afx::ModalRequest{} : script.Requests()[0];
    };
    const auto ids = [](const afx::ModalRequest& r)
    {
        std::vector<UINT> out;
        for (const auto& item : r.menuItems)
            out.push_back(item.id);
        return out;
    };

    // The line's menu (separators are not listed): Export kept, its enabled command appended at the
    // end, the grayed one not.
    const afx::ModalRequest lineMenu = shown(line, CPoint(-1, -1));
    const std::vector<UINT> lineIds = ids(lineMenu);
    ASSERT_GE(lineIds.size(), 14u);
    EXPECT_EQ(std::vector<UINT>(lineIds.begin(), lineIds.begin() + 3), (std::vector<UINT>{57634, 57635, 371}));
    EXPECT_NE(std::find(lineIds.begin(), lineIds.end(), 32910u), lineIds.end());
    EXPECT_EQ(lineIds.back(), 1015u);
    EXPECT_EQ(std::count(lineIds.begin(), lineIds.end(), 1016u), 0);
    // The view's items follow Ungroup.
    const auto ungroup = std::find(lineIds.begin(), lineIds.end(), 33274u);
    ASSERT_NE(ungroup, lineIds.end());
    EXPECT_NE(std::find(ungroup, lineIds.end(), UINT(ID_THERMO_FILTERS)), lineIds.end());
    // Command UI ran for the shown items.
    for (const auto& item : lineMenu.menuItems)
    {
        if (item.id == 33273 || item.id == 33274)
        {
            EXPECT_FALSE(item.enabled) << item.id;
        }
    }
    // A keyboard menu opens at the view's centre: that is the context point.
    CRect client;
    f.view->GetClientRect(&client);
    EXPECT_EQ(f.view->GetSelectionContext().contextPoint, client.CenterPoint());

    // For the picture: what a user sees of the object menu.
    {
        QMenu menu;
        for (const auto& item : lineMenu.menuItems)
        {
            if (item.id == 0)
            {
                menu.addSeparator();
                continue;
            }
            QString text = QString::fromUtf8(item.text.GetString());
            text.replace('\t', "        ");
            QAction* action = menu.addAction(text);
            action->setEnabled(item.enabled);
        }
        menu.adjustSize();
        const QImage picture = menu.grab().toImage();
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        EXPECT_TRUE(picture.save(QString(QUARNET_GALLERY_DIR) + "/selection-object-context-menu.png", "PNG"));
    }

    // A spot's menu: no Export.
    const std::vector<UINT> spotIds = ids(shown(spot, CPoint(50, 60)));
    EXPECT_EQ(std::count(spotIds.begin(), spotIds.end(), 32910u), 0);
    CPoint expected(50, 60);
    f.view->ScreenToClient(&expected);
    EXPECT_EQ(f.view->GetSelectionContext().contextPoint, expected);

    // The image menu: Paste at the point first; the view's items follow Hide/Show Objects.
    const std::vector<UINT> imageIds = ids(shown(nullptr, CPoint(-1, -1)));
    ASSERT_GE(imageIds.size(), 4u);
    EXPECT_EQ(imageIds[0], 33306u);
    EXPECT_EQ(imageIds[1], 33102u);
}
