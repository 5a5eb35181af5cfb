#pragma once
// The diagram of a measurement's shapes: the temperature profile along each line shape, one curve
// per line in its own colour, over the position along the line (0 to 100 %). The focused object is
// drawn thicker and offers its shape's commands. Shapes switched off (excluded) and shapes of other
// kinds are not diagram objects. The diagram draws into any device context at the rectangle it was
// given; its coordinates are those of that rectangle.

#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

class CDC;

namespace quarnet
{
class CMeasurement;
class COvShape;
class COvShapeCollection;
using COvShapePtr = std::shared_ptr<COvShape>;

class COvDiagram
{
public:
    COvDiagram();
    ~COvDiagram();
    COvDiagram(const COvDiagram&) = delete;
    COvDiagram& operator=(const COvDiagram&) = delete;

    // The measurement whose thermogram gives the values (not owned; null: no values).
    void SetMeasurement(CMeasurement* measurement) { m_measurement = measurement; }
    CMeasurement* GetMeasurement() const { return m_measurement; }

    // Whether every shape of the list is one the diagram shows (false for an empty list).
    static bool IsDiagramObjects(const std::vector<COvShapePtr>& shapes);
    // Takes the diagram objects among the shapes (the others are left out); the focus stays on an
    // object that is still there.
    void SetDiagramObjects(const std::vector<COvShapePtr>& shapes);
    // All diagram objects of a collection (null clears the diagram).
    void SetShapeCollection(const COvShapeCollection* shapes);
    void Clear();
    bool IsEmpty() const { return m_objects.empty(); }
    const std::vector<COvShapePtr>& GetObjects() const { return m_objects; }
    // The object with the id of the shape leaves the diagram; true when it was there.
    bool RemoveObject(const COvShape& shape);

    // A shown object changed: the copy takes its place (same id); true when the diagram shows it.
    bool OnObjectChanged(const COvShapePtr& shape, int detail);
    // The palette scale changed (range, colours): the values are read again on the next paint.
    void OnPaletteChanged(bool range, bool colors);

    // "Profile" with the objects' names ("Profile Li1, Li2"); empty without objects.
    CString GetDiagramName() const;

    COvShapePtr GetFocusedObject() const;
    void SetFocusedObject(const COvShapePtr& shape);

    void SetClientRect(const CRect& rect) { m_client = rect; }
    const CRect& GetClientRect() const { return m_client; }
    // Paints the part of the client rectangle inside the clip box.
    void Paint(CDC* dc, const CRect& clip);

    // The profile of an object as drawn (temperatures along the line); empty without values.
    std::vector<double> GetProfile(const COvShapePtr& shape) const;
    // The colour of the n-th curve.
    static COLORREF CurveColor(size_t index);

private:
    CMeasurement* m_measurement = nullptr;
    std::vector<COvShapePtr> m_objects;
    COvShapePtr m_focused;
    CRect m_client;
};
} // namespace quarnet
