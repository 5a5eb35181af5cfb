// The object classes of the program, registered before the program's main code runs.

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnaReferenceTempObj.h"
#include "korvalis/analysis/AnaRulerObj.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"
#include "korvalis/analysis/MeasureObj.h"

namespace quarnet
{
namespace
{
struct Registration
{
    int typeId;
    const AnaObjectClassInfo& (*classInfo)();
};

// In the order of registration: 8, 9, 10, 11, 17, 18, 19, 20, 22, 3, 4, 5, 6, 2, 12, 13, 14, 15,
// 16, 1, 23. A type whose class is not part of the program yet has no entry.
const Registration kRegistrations[] = {
    {e_HistRect, &AnaHistObj::GetRectClassInfo},
    {e_HistEllipse, &AnaHistObj::GetEllipseClassInfo},
    {e_HistCircle, &AnaHistObj::GetCircleClassInfo},
    {e_HistPolygon, &AnaHistObj::GetPolygonClassInfo},
    {e_DrawArrow, &DrawArrowObj::GetClassInfoStatic},
    {e_DrawRect, &DrawBoxObj::GetRectClassInfo},
    {e_DrawEllipse, &DrawBoxObj::GetEllipseClassInfo},
    {e_DrawText, &DrawBoxObj::GetTextClassInfo},
    {e_Label, &AnaLabelObj::GetClassInfoStatic},
    {e_ProfLine, &AnaProfObj::GetLineClassInfo},
    {e_ProfPolyline, &AnaProfObj::GetPolylineClassInfo},
    {e_ProfHorizontal, &AnaProfObj::GetHorizontalClassInfo},
    {e_ProfVertical, &AnaProfObj::GetVerticalClassInfo},
    {e_ProfCross, &CProfCrossObj::GetClassInfoStatic},
    {e_Ruler, &AnaRulerObj::GetRulerClassInfo},
    {e_RulerHorizontal, &AnaRulerObj::GetHorizontalClassInfo},
    {e_RulerVertical, &AnaRulerObj::GetVerticalClassInfo},
    {e_MeasureLine, &CMeasureLineObj::GetClassInfoStatic},
    {e_MeasureAngle, &CMeasureAngleObj::GetClassInfoStatic},
    {e_Point, &AnaPointObj::GetClassInfoStatic},
    {e_Reference, &AnaReferenceTempObj::GetClassInfoStatic},
};

struct Registrar
{
    Registrar()
    {
        AnaObject::FilterMark();
        for (const Registration& r : kRegistrations)
            RegisterAnaObjectClass(&r.classInfo());
    }
};
} // namespace

// Referenced by the registry, so that the registrations are linked wherever the registry is.
void RegisterStandardAnaObjectClasses()
{
    static Registrar registrar;
}

namespace
{
const int g_registered = (RegisterStandardAnaObjectClasses(), 0);
} // namespace
} // namespace quarnet
