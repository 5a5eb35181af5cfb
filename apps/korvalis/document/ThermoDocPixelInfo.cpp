// The document's readouts of one pixel for the status bar.
#include "korvalis/document/ThermoDoc.h"

#include "korvalis/filters/AnaFilterList.h"

namespace quarnet
{
bool ThermoDoc::GetEmissivityValues(double* emissivity, double* ambient) const
{
    const auto* filter = dynamic_cast<const AnaFilterEmissivity*>(m_contents->filters.GetEmissivityFilter());
    if (!filter)
        return false;
    // Under a dynamic emissivity the means of its ranges.
    double e = 1.0, a = 0.0;
    filter->GetMeanEmissivityAndAmbient(e, a, GetThermo());
    if (emissivity)
        *emissivity = e;
    if (ambient)
        *ambient = a;
    return true;
}

bool ThermoDoc::GetPixelInfoAt(const CPoint& p, double* value, double* emissivity, double* ambient, CString* text) const
{
    ThermoPicture* picture = GetPicture();
    if (!picture || !picture->GetThermo())
        return false;
    const CThermo* thermo = picture->GetThermo();
    if (p.x < 0 || p.y < 0 || p.x >= thermo->m_width || p.y >= thermo->m_height)
        return false;

    if (value)
        *value = picture->GetPixelValue(p);
    if (emissivity || ambient)
    {
        ThermoPixelInfo info;
        info.emissivity = 1.0;
        info.ambient = 0.0;
        double e = 1.0, a = 0.0;
        if (picture->GetPixelInfo(p, info))
        {
            e = info.emissivity;
            a = info.ambient;
        }
        else
        {
            // Objects carry their own correction only through their filter chains, which do not yet
            // say which pixels they cover; the image's correction applies.
            GetEmissivityValues(&e, &a);
        }
        if (emissivity)
            *emissivity = e;
        if (ambient)
            *ambient = a;
    }
    if (text)
    {
        text->Empty();
        const CompositeThermo* composite = GetCompositeImage();
        if (composite && composite->Images().size() > 1)
        {
            const int part = composite->GetImageSource(p.x, p.y);
            if (part >= 0)
                text->Format("Image %d", part + 1);
        }
    }
    return true;
}
} // namespace quarnet
