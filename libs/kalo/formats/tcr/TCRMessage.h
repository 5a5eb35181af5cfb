#pragma once
// The message text a TC2-family thermogram shows for the annotations of its file.

#include "win/String.h"

namespace quarnet
{
class IKaloNotationsLoader;
}

namespace quarnet::tcr
{

// The annotations' own text when it is not empty; otherwise every value of every item, joined
// with "; ". The caller keeps at most 255 characters.
CString BuildNotationsMessage(IKaloNotationsLoader& notations);

} // namespace quarnet::tcr
