#pragma once
// User annotations of a Viroka picture, kept as XML in "PrivateProperties.xml".

#include "basalt/RefCount.h"
#include "kalo/types/KaloNotationsLoader.h"

namespace quarnet
{
class CZipContainer;
}

namespace quarnet::tcr
{

// 1, with the annotations in out (replacing what it held), when the part holds annotations that
// are not empty; 0 otherwise. A missing part throws "Data file is missing: <name>.".
int ReadVirokaNotations(CZipContainer& zip, CRefcountPtr<IKaloNotationsLoader>& out);

} // namespace quarnet::tcr
