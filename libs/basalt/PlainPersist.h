#pragma once
// A record stored as a composite of keys without a tag of its own: the holder writes the key under
// which it stands, then the record's composite. Unknown keys are skipped when reading, so records
// of newer code load in older code and the reverse.

#include "basalt/Persistent.h"

namespace quarnet
{
class PlainPersist : public IPersistent
{
public:
    int IsComposite() const override { return 1; }
};
} // namespace quarnet
