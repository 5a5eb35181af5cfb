/*
 * Builds a property group that lists the metadata of each image of a CThermo as read-only entries,
 * one list per image. The constructor fills the lists, and GetPropCount and GetSubProp present
 * them as one flat sequence. Matches compares the group with a thermo and carries over changed
 * values, so a group of the same shape can be reused.
 */
#include "korvalis/shell/MetadataCompositeProp.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/KaloMetadata.h"
#include "kalo/core/Thermo.h"

namespace quarnet
{
MetadataCompositeProp::MetadataCompositeProp(const CThermo* thermo)
    : CPropCompositeImpl<>("metadata", nullptr, TranslateText("QV001638", "Image Metadata"), CString())
{
    const CompositeThermo composite = CompositeOf(thermo);
    // Every image gets a list, even one without metadata, so that list index and image index stay
    // the same; Matches relies on this.
    m_lists.resize(static_cast<size_t>(composite.GetImageCount()));
    for (int i = 0; i < composite.GetImageCount(); ++i)
        AddImageProps(m_lists[static_cast<size_t>(i)], composite, i);
}

MetadataCompositeProp::~MetadataCompositeProp() = default;

CompositeThermo MetadataCompositeProp::CompositeOf(const CThermo* thermo)
{
    return CompositeThermo(thermo);
}

std::unique_ptr<MetadataCompositeProp::Prop> MetadataCompositeProp::MakeProp(const CString& name,
                                                                             const CString& value)
{
    auto prop = std::make_unique<Prop>(name, this, name, CString());
    prop->SetEditValue(value, nullptr);
    prop->SetReadOnly(1, nullptr);
    return prop;
}

void MetadataCompositeProp::AddImageProps(List& list, const CompositeThermo& composite, int image)
{
    const IKaloMetadata* metadata = GetThermoMetadata(composite.GetImage(image));
    if (!metadata)
        return;
    const CString source = composite.GetImageSourceText(image, 1);
    // The source text, when there is one, becomes a heading entry with an empty value ahead of the
    // image's own entries.
    if (!source.IsEmpty())
        list.push_back(MakeProp(source + ":", CString()));
    for (int e = 0; e < metadata->GetCount(); ++e)
    {
        CString name;
        CString value;
        metadata->GetLabel(e, name);
        metadata->GetValue(e, value);
        list.push_back(MakeProp(name, value));
    }
}

int MetadataCompositeProp::GetPropCount() const
{
    size_t count = 0;
    for (const List& list : m_lists)
        count += list.size();
    return static_cast<int>(count);
}

IProp* MetadataCompositeProp::GetSubProp(int index) const
{
    if (index < 0)
        return nullptr;
    // Walks the lists, taking off the length of each one passed. With lists of 3, 0 and 4 entries,
    // index 5 becomes 2 after the first, stays 2 after the empty one and selects the third entry
    // of the last.
    size_t at = static_cast<size_t>(index);
    for (const List& list : m_lists)
    {
        if (at < list.size())
            return list[at].get();
        at -= list.size();
    }
    return nullptr;
}

// Values are updated while comparing, so after a false result some entries may already hold the
// new thermo's values.
bool MetadataCompositeProp::Matches(const CThermo* thermo)
{
    const CompositeThermo composite = CompositeOf(thermo);
    if (composite.GetImageCount() != static_cast<int>(m_lists.size()))
        return false;
    for (int i = 0; i < composite.GetImageCount(); ++i)
        if (!MatchImageProps(m_lists[static_cast<size_t>(i)], composite, i))
            return false;
    return true;
}

bool MetadataCompositeProp::MatchImageProps(List& list, const CompositeThermo& composite, int image)
{
    const IKaloMetadata* metadata = GetThermoMetadata(composite.GetImage(image));
    // AddImageProps leaves the list empty for an image without metadata, so only an empty list
    // matches one.
    if (!metadata)
        return list.empty();
    const CString source = composite.GetImageSourceText(image, 1);
    // Offset of the first metadata entry: with a heading and 4 entries the list holds 5, and entry
    // 0 is at index 1.
    const size_t header = source.IsEmpty() ? 0 : 1;
    if (list.size() != static_cast<size_t>(metadata->GetCount()) + header)
        return false;
    if (header && list[0]->GetDisplayName() != source + ":")
        return false;
    for (int e = 0; e < metadata->GetCount(); ++e)
    {
        CString name;
        metadata->GetLabel(e, name);
        Prop* prop = list[header + static_cast<size_t>(e)].get();
        if (prop->GetDisplayName() != name)
            return false;
        CString value;
        metadata->GetValue(e, value);
        if (prop->GetEditValue() != value)
            prop->SetEditValue(value, nullptr);
    }
    return true;
}
} // namespace quarnet
