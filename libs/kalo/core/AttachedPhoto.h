#pragma once
// Visual photos kept beside a thermogram file. A photo counts as the thermogram's when it lies in
// the same folder under the thermogram's base title, optionally tagged ("A_{{tag}}.jpg"), or
// under the title that one of four camera naming conventions derives from the thermogram's name
// (IR_0099.jpg -> DC_0100). Names are compared without regard to case, as the cameras' own
// file systems do. A photo attached by the program is copied under a tagged name.

#include "win/String.h"

namespace quarnet
{

// Decides whether a candidate file found beside a thermogram is acceptable.
class AttachedFileTester
{
public:
    virtual ~AttachedFileTester() = default;
    // Non-zero when the candidate is acceptable.
    virtual int Test(const CString& path) const = 0;
};

// Accepts picture files (by extension) other than the thermogram itself.
class VisualImageTester : public AttachedFileTester
{
public:
    explicit VisualImageTester(const CString& thermoPath) : m_thermoPath(thermoPath) {}
    int Test(const CString& path) const override;

    CString m_thermoPath;
};

// Splits a title "base_{{tag}}" (the last "_{{" in front of a final "}}"); any other title is all
// base with an empty tag. Either output may be null.
void SplitAttachedName(const CString& title, CString* base, CString* tag);
// The path under which the photo is attached to the thermogram: the thermogram's folder and base
// title, "_{{", the photo's tag (or its base title when it has none), "}}" and the photo's
// extension.
CString MakeAttachedFileName(const CString& thermoPath, const CString& photoPath);
// The first file of the thermogram's folder, in the folder's order, whose base title equals the
// thermogram's (without regard to case) and that the tester accepts: 1 with its full path in
// found (optional); 0 when there is none.
int FindAttachedFile(const CString& thermoPath, const AttachedFileTester& tester, CString* found);
// The photo of a thermogram file: an attached file, else the file named by a camera convention.
// 1 with its path in found (optional), else 0.
int FindVisualImageOfFile(const CString& thermoPath, CString* found);
// The camera conventions, applied to a thermogram file's name (with extension) and its title:
// non-zero with the photo's title (without extension) when one applies.
int DeriveVisualImageName(const CString& name, const CString& title, CString* photoTitle);
// Non-zero when the whole name matches "\d{8}-\d{4}-[tag]\.jpg" (case-sensitive; the tag is a
// set of characters and ranges).
int MakeVisualImagePattern(const CString& name, const CString& tag);
// The photo's title for a thermal title of the date-time convention: "-T" and "-t" become "-V".
CString FindAttachedVisualImage(const CString& title);
// Whether an existing file is a picture that can serve as a photo: with fullCheck non-zero by
// content (a visual image type or the picture decoders), otherwise by extension. ".iri" files
// never are.
int IsVisualImageFile(const CString& path, int fullCheck);
// The ';'-separated patterns ("*.PNG") of every picture decoder and visual image type.
CString GetVisualImageExtensions();
// Whether the extension (without dot) is one of them, without regard to case.
int IsVisualImageExtension(const CString& ext);

} // namespace quarnet
