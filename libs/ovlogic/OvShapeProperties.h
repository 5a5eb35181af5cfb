#pragma once
// A shape of a measurement as properties: its name and kind, the temperatures it reads (minimum,
// maximum and mean, or the spot's value) and, editable, the text of a note and whether the shape
// takes part in the diagram and the trend. An edit goes through the measurement as an undoable
// shape change.

#include "basalt/PropImpl.h"

#include <memory>

namespace quarnet
{
class CMeasurement;
class COvShape;

class COvShapeProperties : public CPropCompositeImpl<IPropComposite>
{
public:
    static constexpr const char* kName = "name";
    static constexpr const char* kKind = "kind";
    static constexpr const char* kValue = "value";
    static constexpr const char* kMinimum = "minimum";
    static constexpr const char* kMaximum = "maximum";
    static constexpr const char* kMean = "mean";
    static constexpr const char* kText = "text";
    static constexpr const char* kInDiagram = "in_diagram";

    // The measurement must outlive the properties; the shape is found again by its id on each use
    // (the given one while the collection has none of the id).
    COvShapeProperties(CMeasurement& measurement, const std::shared_ptr<COvShape>& shape);
    ~COvShapeProperties() override;

    int GetSubPropCount() const override;
    IProp* GetSubProp(int index) const override;
    // The shape's caption (its name and value).
    CString GetCaption() const;
    // The values again from the shape (after it changed).
    void Refresh();
    // The shape now.
    std::shared_ptr<COvShape> GetShape() const;
    int GetShapeId() const { return m_id; }
    CMeasurement& GetMeasurement() const { return m_measurement; }

private:
    struct Children;
    friend struct Children;
    CMeasurement& m_measurement;
    int m_id;
    std::shared_ptr<COvShape> m_shape;
    std::unique_ptr<Children> m_children;
};
} // namespace quarnet
