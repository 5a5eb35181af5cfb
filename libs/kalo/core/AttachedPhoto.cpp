#include "kalo/core/AttachedPhoto.h"

#include "basalt/GdiHelpers.h"
#include "basalt/Utils.h"
#include "basalt/WideText.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/FolderNames.h"
#include "kalo/types/VisualType.h"
#include "win/FileSystem.h"

#include <memory>
#include <string>

namespace quarnet
{

namespace
{
constexpr const char* kTagOpen = "_{{";
constexpr const char* kTagClose = "}}";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(const CString& text, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

// Names are compared as the file system of the cameras does: without regard to case, for every
// character, not only the ASCII ones.
CString Folded(const CString& text)
{
    return CString(Utf8ToUpper(text.str()));
}

// Paths compared as the same file whichever separator they were written with.
CString ComparablePath(const CString& path)
{
    CString result(path);
    result.Replace('\\', '/');
    return Folded(result);
}

// The title of a file name: the name without its extension.
CString TitleOf(const CString& name)
{
    CString title;
    SplitName2(name, &title, nullptr);
    return title;
}

// The decimal digits plus one, keeping at least as many digits (so "0099" gives "0100" and
// "9999" gives "10000"); on the text, so no length of digits can overflow.
CString IncrementDigits(const CString& digits)
{
    std::string text = digits.str();
    int i = static_cast<int>(text.size()) - 1;
    for (; i >= 0; --i)
    {
        if (text[static_cast<size_t>(i)] != '9')
        {
            ++text[static_cast<size_t>(i)];
            break;
        }
        text[static_cast<size_t>(i)] = '0';
    }
    if (i < 0)
        text.insert(text.begin(), '1');
    return CString(text);
}
} // namespace

int VisualImageTester::Test(const CString& path) const
{
    if (ComparablePath(path) == ComparablePath(m_thermoPath))
        return 0;
    return IsVisualImageFile(path, 0);
}

void SplitAttachedName(const CString& title, CString* base, CString* tag)
{
    CString b = title;
    CString t;
    const std::string& s = title.str();
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, kTagClose) == 0)
    {
        // The opening must lie wholly in front of the final "}}".
        const std::string front = s.substr(0, s.size() - 2);
        const size_t open = front.rfind(kTagOpen);
        if (open != std::string::npos)
        {
            b = CString(front.substr(0, open));
            t = CString(front.substr(open + 3));
        }
    }
    if (base)
        *base = b;
    if (tag)
        *tag = t;
}

CString MakeAttachedFileName(const CString& thermoPath, const CString& photoPath)
{
    CString folder;
    CString thermoName;
    SplitPath2(thermoPath, &folder, &thermoName, 1);
    CString thermoBase;
    SplitAttachedName(TitleOf(thermoName), &thermoBase, nullptr);

    CString photoName;
    SplitPath2(photoPath, nullptr, &photoName, 0);
    CString photoTitle;
    CString extension;
    SplitName2(photoName, &photoTitle, &extension);
    CString photoBase;
    CString tag;
    SplitAttachedName(photoTitle, &photoBase, &tag);
    if (tag.IsEmpty())
        tag = photoBase;

    CString result = folder + thermoBase + kTagOpen + tag + kTagClose;
    if (!extension.IsEmpty())
        result += "." + extension;
    return result;
}

int FindAttachedFile(const CString& thermoPath, const AttachedFileTester& tester, CString* found)
{
    CString folder;
    CString name;
    SplitPath2(thermoPath, &folder, &name, 1);
    CString base;
    SplitAttachedName(TitleOf(name), &base, nullptr);
    base.MakeLower();

    // The folder's names are compared first; only the files named as the thermogram's are asked
    // about, in the order of the platform's file search.
    const std::shared_ptr<const FolderNames> names = FolderNames::Of(folder);
    if (!names)
        return 0;
    for (const CString& entry : names->WithBaseTitle(base))
    {
        // The path in the form the thermogram's path was given.
        const CString path = folder + entry;
        // A folder is no photo, whatever its name.
        const DWORD attributes = GetFileAttributes(path.GetString());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (tester.Test(path))
        {
            if (found)
                *found = path;
            return 1;
        }
    }
    return 0;
}

int FindVisualImageOfFile(const CString& thermoPath, CString* found)
{
    const VisualImageTester tester(thermoPath);
    if (FindAttachedFile(thermoPath, tester, found))
        return 1;
    CString folder;
    CString name;
    SplitPath2(thermoPath, &folder, &name, 1);
    CString photoTitle;
    if (!DeriveVisualImageName(name, TitleOf(name), &photoTitle))
        return 0;
    // The derived title has no extension, so a photo of any picture extension matches it.
    return FindAttachedFile(folder + photoTitle, tester, found);
}

int DeriveVisualImageName(const CString& name, const CString& title, CString* photoTitle)
{
    CString extension;
    SplitName2(name, nullptr, &extension);
    const int length = title.GetLength();
    CString result;

    if (extension.CompareNoCase("IRI") == 0 && length == 8 && (title[7] == 'I' || title[7] == 'i') &&
        AllDigits(title, 1, 6))
    {
        result = title.Left(7) + "V";
    }
    else if (extension.CompareNoCase("jpg") == 0 && length == 8 &&
             (title.Right(2).CompareNoCase("IR") == 0 || title.Right(2).CompareNoCase("SR") == 0) &&
             AllDigits(title, 1, 4))
    {
        result = title.Left(6) + "VB";
    }
    else if (extension.CompareNoCase("jpg") == 0 && length >= 4 && title.Left(2).CompareNoCase("IR") == 0 &&
             title[2] == '_' && AllDigits(title, 3, length - 1))
    {
        result = CString("DC_") + IncrementDigits(title.Mid(3));
    }
    else if (MakeVisualImagePattern(name, "T"))
    {
        result = FindAttachedVisualImage(title);
    }
    else
        return 0;

    if (photoTitle)
        *photoTitle = result;
    return 1;
}

int MakeVisualImagePattern(const CString& name, const CString& tag)
{
    // The expression "\d{8}-\d{4}-[tag]\.jpg" matched over the whole name: the tag is the
    // content of a bracket expression (characters and ranges "a-z"); a tag with brackets,
    // escapes or negation forms no expression this matcher knows and matches nothing.
    const std::string& s = name.str();
    const std::string& set = tag.str();
    if (set.empty() || set.find_first_of("[]\\") != std::string::npos || set[0] == '^')
        return 0;
    if (s.size() != 8 + 1 + 4 + 1 + 1 + 4)
        return 0;
    for (int i = 0; i < 8; ++i)
        if (!IsDigit(s[static_cast<size_t>(i)]))
            return 0;
    if (s[8] != '-' || s[13] != '-' || s.compare(15, 4, ".jpg") != 0)
        return 0;
    for (int i = 9; i < 13; ++i)
        if (!IsDigit(s[static_cast<size_t>(i)]))
            return 0;
    const unsigned char c = static_cast<unsigned char>(s[14]);
    for (size_t i = 0; i < set.size(); ++i)
    {
        const unsigned char first = static_cast<unsigned char>(set[i]);
        if (i + 2 < set.size() && set[i + 1] == '-')
        {
            const unsigned char last = static_cast<unsigned char>(set[i + 2]);
            if (c >= first && c <= last)
                return 1;
            i += 2;
        }
        else if (c == first)
            return 1;
    }
    return 0;
}

CString FindAttachedVisualImage(const CString& title)
{
    CString result = title;
    result.Replace("-T", "-V");
    result.Replace("-t", "-V");
    return result;
}

int IsVisualImageFile(const CString& path, int fullCheck)
{
    CString extension;
    SplitName2(path, nullptr, &extension);
    extension.MakeLower();
    if (extension == "iri")
        return 0;
    // By extension the name alone tells, before the file is asked about.
    if (!fullCheck)
        return IsVisualImageExtension(extension) && GetFileAttributes(path.GetString()) != INVALID_FILE_ATTRIBUTES;
    if (GetFileAttributes(path.GetString()) == INVALID_FILE_ATTRIBUTES)
        return 0;

    if (FindVisualType(path))
        return 1;
    std::u16string wide;
    if (!Utf8ToWide(path.str(), wide))
        return 0;
    Gdiplus::Bitmap bitmap(reinterpret_cast<const WCHAR*>(wide.c_str()));
    return bitmap.GetLastStatus() == Gdiplus::Ok ? 1 : 0;
}

CString GetVisualImageExtensions()
{
    CString result;
    Gdiplus::ImageCodecInfo* decoders = nullptr;
    UINT count = 0;
    if (GetImageDecoders(decoders, count))
    {
        for (UINT i = 0; i < count; ++i)
        {
            if (!decoders[i].FilenameExtension)
                continue;
            const CString patterns(WideToUtf8String(reinterpret_cast<const char16_t*>(decoders[i].FilenameExtension)));
            if (patterns.IsEmpty())
                continue;
            if (!result.IsEmpty())
                result += ";";
            result += patterns;
        }
    }

    const CString visual = EnumVisualExtensions();
    int start = 0;
    while (start < visual.GetLength())
    {
        int end = visual.Find(';', start);
        if (end < 0)
            end = visual.GetLength();
        const CString extension = visual.Mid(start, end - start);
        start = end + 1;
        if (extension.IsEmpty())
            continue;
        if (!result.IsEmpty())
            result += ";";
        result += "*." + extension;
    }
    return result;
}

int IsVisualImageExtension(const CString& ext)
{
    CString list = GetVisualImageExtensions();
    if (!list.IsEmpty())
        list += ";";
    list.MakeLower();
    CString wanted = "*." + ext + ";";
    wanted.MakeLower();
    return list.Find(wanted.GetString()) >= 0 ? 1 : 0;
}

} // namespace quarnet
