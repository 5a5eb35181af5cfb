// Feeds arbitrary bytes to a thermogram document as a block of the object clipboard; whatever it
// pastes must go on as the program would: the document refreshed and the pasted objects selected,
// the picture drawn with its objects, every object's values read, and the objects copied again.
#include "afx/ModalHook.h"
#include "basalt/GdiHelpers.h"
#include "gdi/DC.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/ObjectClipboard.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoImagePainter.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "testsupport/FuzzRuntimeFolder.h"

#include <cstdint>
#include <vector>

namespace
{
using namespace quarnet;

struct Setup
{
    // Labels as the label class will store them: the base record with the labeled object.
    AnaObjectClassInfoImpl<AnaLabelObj> labels{GetObjectTypeKey(e_Label), e_Label, nullptr};
    ThermoDoc* document = nullptr;

    Setup()
    {
        test::EnsureFuzzRuntimeFolder("clipboard-fuzz");
        RegisterAnaObjectClass(&labels);
        afx::SetModalHook(
            [](const afx::ModalRequest&, afx::ModalAnswer& answer)
            {
                answer.result = IDCANCEL;
                return true;
            });
        document = new ThermoDoc();
        document->ShowLiveImage(testing::GradientImage::Make(40, 30), 1);
    }
};

void Draw(ThermoDoc* document)
{
    const BITMAPINFO info = TopDownBitmapInfo(80, 60);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return;
    CDC dc;
    if (dc.CreateCompatibleDC(nullptr))
    {
        HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
        ThermoImagePainter(document, ThermoImagePainter::PaintHandles | ThermoImagePainter::PaintFrames)
            .PaintFitted(&dc, CRect(0, 0, 80, 60));
        ::SelectObject(dc.GetSafeHdc(), old);
    }
    ::DeleteObject(bitmap);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    ThermoDoc* document = setup.document;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    if (size == 0)
        return 0;
    // The first byte chooses paste in place or at a point.
    const bool inPlace = (data[0] & 1) != 0;
    const std::vector<AnaObject*> pasted =
        PasteObjectBlock(document, data + 1, size - 1, inPlace, CPoint(data[0] >> 2, data[0] >> 3));
    FinishPaste(document, nullptr, pasted);
    DirtyArea whole;
    whole.wholeImage = 1;
    document->RefreshArea(whole, {});
    Draw(document);

    double sum = 0;
    for (AnaObject* object : objects->GetObjects())
    {
        std::vector<AnaObjectPropertyInfo> properties;
        object->GetProperties(properties);
        double minimum = 0, maximum = 0, average = 0;
        object->GetMinMaxAvg(minimum, maximum, average);
        sum += minimum + maximum + average + static_cast<double>(properties.size());
        sum += object->GetCenter().x + object->GetBoundingRect().Width();
        if (AnaObject* labeled = objects->GetLabeledObject(object))
            sum += labeled->GetIndex();
    }
    // Taken back and done again, as the edit commands would.
    document->GetUndoHistory()->Undo();
    document->GetUndoHistory()->Redo();
    Draw(document);
    std::vector<AnaObject*> all = objects->GetObjects();
    if (HGLOBAL again = WriteObjectBlock(all))
        ::GlobalFree(again);
    document->GetUndoHistory()->Clear();
    objects->RemoveObjects(all, true);
    return sum == sum ? 0 : 0; // a NaN value is no fault, only the reading of it
}
