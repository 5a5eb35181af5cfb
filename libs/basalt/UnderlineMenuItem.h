#pragma once
// Access keys ("&") for menu captions made at run time, chosen so that they do not clash with the
// access keys of the other items of the same menu.

#include "win/String.h"

#include <vector>

namespace quarnet
{
// The access key of a caption: the lower-case character after its first single "&"; 0 when none.
char MenuAccessKey(const CString& caption);

// The caption with an access key that no sibling uses: a caption that already has one is kept;
// otherwise the first letter or digit starting a word, else any letter or digit, that is free
// gets the "&". A caption without Latin letters or digits (a language written in another
// script) gets a free letter appended as " (&X)". With no free key, or for an
// empty caption, the caption stays as it is.
// Literal ampersands ("&&") are left alone.
CString UnderlineMenuItem(const CString& caption, const std::vector<CString>& siblingCaptions);
} // namespace quarnet
