/*
 * Shows one shape as a fixed set of child properties and sends the editable ones back to the
 * measurement. Refresh pulls everything from the shape into the children; an edit in NoteText or
 * InDiagram goes the other way, changing the shape and reporting it with ShapeChanged together
 * with a clone taken beforehand. Both directions get the shape through GetShape at the time of
 * use, since the object behind an id can be replaced. Refresh must therefore fill the children by
 * paths that don't write to the shape.
 */
#include "ovlogic/OvShapeProperties.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvShape.h"

namespace quarnet
{
namespace
{
// An unknown kind gives an empty name, which ShownText::Show turns into a hidden property.
CString KindName(const COvShape& shape)
{
    switch (shape.GetKind())
    {
    case COvShape::kindSpot:
        return TranslateText("OV0171", "Spot");
    case COvShape::kindLine:
        return TranslateText("S0111", "Line");
    case COvShape::kindArea:
        return TranslateText("S0112", "Area");
    case COvShape::kindNote:
        return TranslateText("OV0172", "Note");
    default:
        return CString();
    }
}

// A value the properties show but the user does not edit.
class ShownText : public CPropStringImpl<IPropString>
{
public:
    // Read-only from the start; the value comes in through Show, which sets the member directly
    // and doesn't pass through an edit.
    ShownText(const char* tag, IPropComposite* parent, const CString& name)
        : CPropStringImpl<IPropString>(tag, parent, name, CString())
    {
        m_readOnly = 1;
    }
    void Show(const CString& text)
    {
        m_value = text;
        // Visibility follows the text, so Refresh hides a value that doesn't apply just by showing
        // an empty string.
        m_visible = text.IsEmpty() ? 0 : 1;
    }
};
} // namespace

// The editable children write through the measurement, as one undoable change of the shape.
class NoteText : public CPropStringImpl<IPropString>
{
public:
    NoteText(COvShapeProperties* owner) : CPropStringImpl<IPropString>("text", owner, "Text", CString()), m_owner(owner)
    {
    }
    int SetEditValue(const CString& text, void* param) override;

private:
    COvShapeProperties* m_owner;
};

// Holds the opposite of the shape's excluded flag: 1 here means that the shape is not excluded.
// Refresh and SetBool both turn the value round.
class InDiagram : public CPropBoolImpl<IPropBool>
{
public:
    InDiagram(COvShapeProperties* owner)
        : CPropBoolImpl<IPropBool>("in_diagram", owner, "In Diagram and Trend", CString()), m_owner(owner)
    {
    }
    CString GetDisplayValue() const override
    {
        return m_bool ? TranslateText("D0012", "Yes") : TranslateText("D0013", "No");
    }
    int SetEditValue(const CString& text, void* param) override
    {
        // The translated words that GetDisplayValue gives are accepted back, in any case and with
        // blanks around them, and become "1" or "0" for the base class. Other text is passed on
        // trimmed.
        CString t = text;
        t.Trim();
        if (t.CompareNoCase(TranslateText("D0012", "Yes")) == 0)
            t = "1";
        else if (t.CompareNoCase(TranslateText("D0013", "No")) == 0)
            t = "0";
        return CPropBoolImpl<IPropBool>::SetEditValue(t, param);
    }
    int SetBool(int value, void* param) override;
    void Show(int value) { m_bool = value ? 1 : 0; }

private:
    COvShapeProperties* m_owner;
};

// Owns the child properties by value, so the pointers that At hands out live as long as the
// COvShapeProperties object. Each child is given the owner when it is built.
struct COvShapeProperties::Children
{
    explicit Children(COvShapeProperties* owner)
        : name(COvShapeProperties::kName, owner, TranslateText("OV0173", "Name")),
          kind(COvShapeProperties::kKind, owner, TranslateText("OV0174", "Kind")),
          value(COvShapeProperties::kValue, owner, TranslateText("OV0175", "Temperature")),
          minimum(COvShapeProperties::kMinimum, owner, TranslateText("OV0176", "Minimum")),
          maximum(COvShapeProperties::kMaximum, owner, TranslateText("OV0177", "Maximum")),
          mean(COvShapeProperties::kMean, owner, TranslateText("OV0178", "Mean")), text(owner), inDiagram(owner)
    {
    }
    ShownText name, kind, value, minimum, maximum, mean;
    NoteText text;
    InDiagram inDiagram;
    IProp* At(int index)
    {
        // The order here is the order of the sub-properties by index. A new child needs a place in
        // this list, the bound of 8 below and the count in GetSubPropCount.
        IProp* all[] = {&name, &kind, &value, &minimum, &maximum, &mean, &text, &inDiagram};
        return index >= 0 && index < 8 ? all[index] : nullptr;
    }
};

// The id is taken once and used for later lookups; a null shape gives id 0, which GetShape never
// looks up. Refresh comes last because it needs the children to exist.
COvShapeProperties::COvShapeProperties(CMeasurement& measurement, const std::shared_ptr<COvShape>& shape)
    : CPropCompositeImpl<IPropComposite>("shape", nullptr, "Shape", CString()), m_measurement(measurement),
      m_id(shape ? shape->GetId().Value() : 0), m_shape(shape), m_children(std::make_unique<Children>(this))
{
    Refresh();
}

COvShapeProperties::~COvShapeProperties() = default;

int COvShapeProperties::GetSubPropCount() const
{
    return 8;
}

IProp* COvShapeProperties::GetSubProp(int index) const
{
    return m_children->At(index);
}

std::shared_ptr<COvShape> COvShapeProperties::GetShape() const
{
    // The collection's object of the id (an undo may have put a copy in its place), else the one
    // the properties were made for.
    if (COvShapePtr now = m_id ? m_measurement.ShapeCollection().Find(COvShapeId(m_id)) : nullptr)
        return now;
    return m_shape;
}

CString COvShapeProperties::GetCaption() const
{
    const COvShapePtr shape = GetShape();
    return shape ? shape->GetCaption() : CString();
}

// Reads the shape anew and sets each child's value and visibility. It has to be called again after
// the shape changes, as the children keep copies of what they show.
void COvShapeProperties::Refresh()
{
    Children& c = *m_children;
    const COvShapePtr shape = GetShape();
    // With no shape at all each child is hidden, so nothing of an earlier shape stays on view.
    if (!shape)
    {
        for (ShownText* t : {&c.name, &c.kind, &c.value, &c.minimum, &c.maximum, &c.mean})
            t->Show(CString());
        c.text.SetVisible(0, nullptr);
        c.inDiagram.SetVisible(0, nullptr);
        return;
    }
    c.name.Show(shape->GetName());
    c.kind.Show(KindName(*shape));
    // The temperatures need the image's data, so this may load the image. If that fails, the
    // default values stand in and the name and kind are still shown.
    const OvShapeValues values =
        m_measurement.LoadImage() ? shape->GetValues(m_measurement.GetThermo()) : OvShapeValues{};
    const bool spot = shape->GetKind() == COvShape::kindSpot;
    // A note is never shown with temperatures, whatever its values say.
    const bool measured = values.valid && shape->GetKind() != COvShape::kindNote;
    // In the unit and with the digits the settings give, as the status line shows them.
    const CThermo* thermo = measured ? m_measurement.GetThermo() : nullptr;
    const auto shown = [thermo](double value) { return FormatThermoValue(thermo, value); };
    // A spot uses the mean as its single value and leaves the other three hidden; lines and areas
    // do the reverse.
    c.value.Show(measured && spot ? shown(values.mean) : CString());
    c.minimum.Show(measured && !spot ? shown(values.min) : CString());
    c.maximum.Show(measured && !spot ? shown(values.max) : CString());
    c.mean.Show(measured && !spot ? shown(values.mean) : CString());
    // Only a note that is not an arrow has text to edit. The cast is reached only after the kind
    // has been tested.
    const bool note = shape->GetKind() == COvShape::kindNote && !static_cast<COvShapeNote&>(*shape).IsArrow();
    c.text.SetVisible(note ? 1 : 0, nullptr);
    c.text.SetReadOnly(0, nullptr);
    // Shown as it is, without the change signal that an edit raises.
    const int silent = c.text.SetSilent(1);
    // The qualified call skips NoteText's override, which would take this for an edit and could
    // report a shape change. The former silent state is put back afterwards.
    c.text.CPropStringImpl<IPropString>::SetEditValue(shape->GetText(), nullptr);
    c.text.SetSilent(silent);
    c.inDiagram.SetVisible(shape->GetKind() == COvShape::kindNote ? 0 : 1, nullptr);
    c.inDiagram.Show(shape->IsExcluded() ? 0 : 1);
}

// The shape is changed and reported only when the text differs, so confirming the same text makes
// no undo step. The base class then takes the text in either case; without a shape the result is 0
// and nothing is stored.
int NoteText::SetEditValue(const CString& text, void* param)
{
    COvShapePtr shape = m_owner->GetShape();
    if (!shape)
        return 0;
    if (shape->GetText() != text)
    {
        // The clone must be taken before SetText, since ShapeChanged is given the states before
        // and after.
        const COvShapePtr before = shape->Clone();
        shape->SetText(text);
        m_owner->GetMeasurement().ShapeChanged(before, shape, COvShape::changeCaption | COvShape::changeGeometry);
    }
    return CPropStringImpl<IPropString>::SetEditValue(text, param);
}

// Both sides are brought to 0 or 1 before they are compared, so a value of 5 on a shape already in
// the diagram counts as no change.
int InDiagram::SetBool(int value, void* param)
{
    COvShapePtr shape = m_owner->GetShape();
    if (!shape)
        return 0;
    if ((shape->IsExcluded() ? 0 : 1) != (value ? 1 : 0))
    {
        const COvShapePtr before = shape->Clone();
        shape->SetExcluded(value ? FALSE : TRUE);
        m_owner->GetMeasurement().ShapeChanged(before, shape, COvShape::changeValues);
    }
    return CPropBoolImpl<IPropBool>::SetBool(value, param);
}
} // namespace quarnet
