// The view's temperature-offset command: the main offset of the image or of the active spot, line
// or area, made or edited through its dialog (answered through the modal hook), one undo step, the
// image filtered again.
#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WndCore.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoCommandTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterTempOffset.h"
#include "korvalis/filters/FilterTempOffsetDialog.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{

// Runs the temperature-offset command against a document, view and frame that show a 32 by 24
// gradient image. The fixture sends the command through the view, a scripted dialog supplies the
// constant, and the checks read the filter chain, the undo history and one filtered pixel. One
// test follows the image's chain through cancel, add, edit, undo and redo; the other checks whose
// chain is used while a spot or a label is active. A script must exist before the command runs,
// since the dialog opens inside that call.
class OffsetTestApp : public KorvalisApp
{
};

// A base of its own, listed before the main frame, so the class infos are built before the window
// and destroyed after it, when no object needs them any more.
struct OffsetObjectTypes
{
    AnaObjectClassInfoImpl<AnaPointObj> spot{"point_offset_test", e_Point, nullptr};
    AnaObjectClassInfoImpl<AnaLabelObj> label{"label_offset_test", e_Label, nullptr};
};

struct OffsetFixture : test::ViewTestApp<OffsetTestApp>, OffsetObjectTypes, test::ViewMainFrame
{
    OffsetFixture() : test::ViewMainFrame(app, {true, false})
    {
        // A constructor cannot use the fatal ASSERT macros, so a missing document is only skipped
        // here and each test asserts it first.
        if (doc)
        {
            doc->ShowLiveImage(GradientImage::Make(32, 24), 1);
            afx::PumpPending();
        }
    }
    // Also makes the new object active, which is what the command goes by when it picks a chain.
    AnaObject* Add(const AnaObjectClassInfo& info)
    {
        AnaObject* object = info.Create(doc->GetAnaObjectOwner(), -1);
        doc->GetAnalysisObjects()->AddObject(object);
        doc->GetAnalysisObjects()->SetActiveObject(object);
        return object;
    }
    void Run() { view->OnCmdMsg(ID_THERMO_TEMPERATURE_OFFSET, CN_COMMAND, nullptr, nullptr); }
    double Filtered(int index) const { return doc->GetThermo()->m_imageFiltered[index]; }
};

// Puts the constant into the offset dialog (the dialog's own tests type it).
std::function<void(CWnd&)> EnterConstant(const char* value)
{
    // Captures the pointer, not the text, so the string must live until the dialog is answered;
    // literals do.
    return [value](CWnd& d)
    {
        d.SetDlgItemText(FilterTempOffsetDialog::kConstantEdit, value);
        afx::PumpPending();
    };
}

double MainOffset(const AnaFilterList& chain)
{
    // A missing filter gives 0.0, just like an offset of zero, so absence is checked with
    // FindByType instead.
    auto* filter = dynamic_cast<AnaFilterTempOffset*>(chain.FindByType(AnaFilterTempOffsetConst::kTypeId));
    return filter ? filter->GetParams().offset.GetValue() : 0.0;
}
} // namespace

TEST(TemperatureOffsetCommand, TheImagesMainOffsetIsMadeThenEdited)
{
    OffsetFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaFilterList& chain = *f.doc->GetFilterList();
    UndoHistory& undo = *f.doc->GetUndoHistory();
    const double original = f.Filtered(40);
    ASSERT_FALSE(IsInvalidTemperature(original));

    // Cancelled: nothing happens.
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        f.Run();
    }
    EXPECT_EQ(nullptr, chain.FindByType(AnaFilterTempOffsetConst::kTypeId));
    EXPECT_EQ(0, undo.GetUndoCount());
    EXPECT_FALSE(f.doc->IsModified());

    {
        test::ModalScript script;
        script.Dialog(IDOK, EnterConstant("2"));
        f.Run();
    }
    const int count = chain.GetCount();
    EXPECT_EQ(2.0, MainOffset(chain));
    ASSERT_EQ(1, undo.GetUndoCount());
    // Remembered so that redo can be shown to put the filter back here and not merely somewhere in
    // the chain.
    const int position = chain.IndexOf(chain.FindByType(AnaFilterTempOffsetConst::kTypeId));
    EXPECT_DOUBLE_EQ(original + 2.0, f.Filtered(40)) << "the image is filtered again";
    EXPECT_TRUE(f.doc->IsModified());

    // The next time the same filter is edited; a cancelled edit leaves no step.
    {
        test::ModalScript script;
        // The answers are used in order: the first run is cancelled, the second confirmed. The
        // undo count therefore goes from 1 to 2, not 3.
        script.Dialog(IDCANCEL).Dialog(IDOK, EnterConstant("-1.5"));
        f.Run();
        f.Run();
    }
    EXPECT_EQ(count, chain.GetCount());
    EXPECT_EQ(-1.5, MainOffset(chain));
    ASSERT_EQ(2, undo.GetUndoCount());
    // The edit replaces the 2.0 and does not add to it: original - 1.5, not original + 0.5.
    EXPECT_DOUBLE_EQ(original - 1.5, f.Filtered(40));

    // Undone: first the edit, then the addition; redone, the filter is back at its place with the
    // parameters it had, and the image is filtered with them.
    undo.Undo();
    EXPECT_EQ(2.0, MainOffset(chain));
    EXPECT_DOUBLE_EQ(original + 2.0, f.Filtered(40));
    undo.Undo();
    EXPECT_EQ(nullptr, chain.FindByType(AnaFilterTempOffsetConst::kTypeId));
    EXPECT_DOUBLE_EQ(original, f.Filtered(40));
    undo.Redo();
    EXPECT_EQ(position, chain.IndexOf(chain.FindByType(AnaFilterTempOffsetConst::kTypeId)));
    EXPECT_EQ(2.0, MainOffset(chain));
    undo.Redo();
    EXPECT_EQ(-1.5, MainOffset(chain));
    EXPECT_DOUBLE_EQ(original - 1.5, f.Filtered(40));
    EXPECT_FALSE(undo.CanRedo());
}

TEST(TemperatureOffsetCommand, TheActiveSpotGetsItsOwnALabelTheImages)
{
    OffsetFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaObject* spot = f.Add(f.spot);
    {
        test::ModalScript script;
        script.Dialog(IDOK, EnterConstant("4"));
        f.Run();
    }
    EXPECT_EQ(4.0, MainOffset(*spot->GetFilterList()));
    EXPECT_EQ(nullptr, f.doc->GetFilterList()->FindByType(AnaFilterTempOffsetConst::kTypeId));
    // One step in total: adding the spot through the fixture records none.
    ASSERT_EQ(1, f.doc->GetUndoHistory()->GetUndoCount());
    // The step belongs to the spot's chain.
    f.doc->GetUndoHistory()->Undo();
    EXPECT_EQ(nullptr, spot->GetFilterList()->FindByType(AnaFilterTempOffsetConst::kTypeId));
    f.doc->GetUndoHistory()->Redo();
    EXPECT_EQ(4.0, MainOffset(*spot->GetFilterList()));

    f.Add(f.label);
    {
        test::ModalScript script;
        script.Dialog(IDOK, EnterConstant("1"));
        f.Run();
    }
    EXPECT_EQ(1.0, MainOffset(*f.doc->GetFilterList()));
    // The spot is no longer active, so its own 4.0 has to survive the image's new offset.
    EXPECT_EQ(4.0, MainOffset(*spot->GetFilterList()));
}
