#pragma once
// The metadata of the images of a composite thermogram as one composite property: per image (in
// image order) a header naming the image's source, when it has one, then one read-only text
// property per metadata entry. Matches tells whether a thermogram's metadata has the same shape
// (same images, sources and entry names) and then takes over its current values.

#include "basalt/PropImpl.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CThermo;
class CompositeThermo;

class MetadataCompositeProp : public CPropCompositeImpl<>
{
public:
    explicit MetadataCompositeProp(const CThermo* thermo);
    ~MetadataCompositeProp() override;

    int GetSubPropCount() const override { return GetPropCount(); }
    IProp* GetSubProp(int index) const override;
    int GetPropCount() const;
    // The number of image lists (one per image of the composite thermogram).
    int GetImageListCount() const { return static_cast<int>(m_lists.size()); }

    // Same images, sources and entry names: the values are set to the thermogram's current ones.
    bool Matches(const CThermo* thermo);

    // The composite thermogram of a thermogram: the one a document keeps for it, else one image
    // covering it.
    static CompositeThermo CompositeOf(const CThermo* thermo);

private:
    using Prop = CPropStringImpl<>;
    using List = std::vector<std::unique_ptr<Prop>>;
    void AddImageProps(List& list, const CompositeThermo& composite, int image);
    bool MatchImageProps(List& list, const CompositeThermo& composite, int image);
    std::unique_ptr<Prop> MakeProp(const CString& name, const CString& value);

    std::vector<List> m_lists;
};
} // namespace quarnet
