// Feeds arbitrary text to the reader of a measurement's shape file, then measures, hit-tests and
// writes what it read: what one reading keeps (the shapes, and the lines of shapes outside the
// image kept as they stand) must read back the same.
#include "FuzzThermo.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/OvShapeFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quarnet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CRefcountPtr<CThermo> thermo = MakeFuzzThermo(0.0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<COvShapePtr> shapes;
    std::vector<OutsideShapeLine> outside;
    ParseShapeText(text, shapes, thermo->m_width, thermo->m_height, &outside);
    const COvShapeViewInfoImpl view(3.0, CPoint(5, 7), CSize(thermo->m_width, thermo->m_height));
    for (const COvShapePtr& shape : shapes)
    {
        const OvShapeValues values = shape->GetValues(thermo);
        if (values.valid && (values.min > values.max || values.count <= 0))
            std::abort();
        shape->HitTest(CPoint(20, 20), view);
    }
    std::string written = FormatShapeText(shapes);
    for (const OutsideShapeLine& line : outside)
        written += line.text + "\n";
    std::vector<COvShapePtr> again;
    std::vector<OutsideShapeLine> outsideAgain;
    if (ParseShapeText(written, again, thermo->m_width, thermo->m_height, &outsideAgain) != 0 ||
        again.size() != shapes.size() || outsideAgain.size() != outside.size())
        std::abort();
    return 0;
}
