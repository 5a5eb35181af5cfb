/*
 * Answers which colours to draw with, from the current theme and from a style file. One paint
 * manager exists at a time, made on first use or by SetTheme, and the colour manager asks it for
 * the theme on each call. The style file's colours are kept apart from the theme: SetHandle parses
 * them into a map and GetImageColor looks them up.
 */
#include "xtp/PaintManager.h"

#include "win/RegularFile.h"

#include <cctype>
#include <charconv>
#include <memory>

namespace
{
std::unique_ptr<CXTPPaintManager>& Current()
{
    static std::unique_ptr<CXTPPaintManager> current;
    return current;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // unsigned cast.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
} // namespace

void CXTPPaintManager::SetTheme(XTPPaintTheme theme)
{
    // This deletes the previous manager, so a pointer got from XTPPaintManager must not be kept
    // across a theme change.
    Current().reset(new CXTPPaintManager(theme));
}

BOOL CXTPPaintManager::Exists()
{
    // Looks at the holder directly, since XTPPaintManager would create a manager by asking.
    return Current() != nullptr;
}

CXTPPaintManager* XTPPaintManager()
{
    if (!Current())
        Current().reset(new CXTPPaintManager(xtpThemeClassic));
    return Current().get();
}

COLORREF CXTPPaintManager::GetBackgroundColor() const
{
    switch (m_theme)
    {
    case xtpThemeStandard:
        return RGB(236, 240, 246);
    case xtpThemeOffice2007:
        return RGB(214, 228, 246);
    case xtpThemeFlat:
        return RGB(246, 246, 246);
    default:
        return RGB(240, 240, 240);
    }
}

COLORREF CXTPPaintManager::GetTextColor() const
{
    return m_theme == xtpThemeOffice2007 ? RGB(21, 66, 139) : RGB(0, 0, 0);
}

COLORREF CXTPPaintManager::GetBorderColor() const
{
    // GetColor must not answer index 16 through this method, or the two would call each other
    // without end.
    return XTPColorManager()->GetColor(16);
}

COLORREF CXTPColorManager::GetColor(int index) const
{
    const XTPPaintTheme theme = XTPPaintManager()->GetCurrentTheme();
    switch (index)
    {
    case 5: // window
        return RGB(255, 255, 255);
    case 8:  // window text
    case 18: // button text
        return RGB(0, 0, 0);
    case 15: // button face
        return XTPPaintManager()->GetBackgroundColor();
    case 16: // button shadow
        return theme == xtpThemeOffice2007 ? RGB(101, 147, 207)
                                           : (theme == xtpThemeStandard ? RGB(130, 135, 144) : RGB(160, 160, 160));
    case 20: // highlight
        return RGB(51, 153, 255);
    default:
        return RGB(128, 128, 128);
    }
}

CXTPColorManager* XTPColorManager()
{
    static CXTPColorManager manager;
    return &manager;
}

BOOL CXTPOffice2007Images::SetHandle(LPCTSTR styleFile)
{
    // Emptied before anything can fail, so a failed load leaves no colours of the file before.
    m_colors.clear();
    m_file.Empty();
    if (!styleFile)
        return FALSE;
    // Only a regular file is read, and the open never waits (a FIFO named like a style file).
    quarnet::win::RegularFileStream in(styleFile);
    if (in.OpenError() != 0)
        return FALSE;
    std::string line, section;
    int lines = 0;
    // Reading stops after 100000 lines; colours found up to there are kept.
    while (std::getline(in, line) && ++lines <= 100000)
    {
        line = Trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']')
        {
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = Trim(line.substr(eq + 1));
        if (!value.empty() && value[0] == '#')
            value.erase(0, 1);
        unsigned rgb = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), rgb, 16);
        // Exactly six hex digits pass, with or without a leading #. "#336699" gives RGB(0x33,
        // 0x66, 0x99), while "12345" or "33669G" skips the line.
        if (ec != std::errc() || p != value.data() + value.size() || value.size() != 6)
            continue; // not a colour of ours
        // A repeated key takes the later value, and a key before the first section is stored as
        // "/key".
        m_colors[section + "/" + Lower(Trim(line.substr(0, eq)))] =
            RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    if (m_colors.empty())
        return FALSE;
    m_file = styleFile;
    return TRUE;
}

COLORREF CXTPOffice2007Images::GetImageColor(LPCTSTR section, LPCTSTR key, COLORREF defaultColor) const
{
    if (!section || !key)
        return defaultColor;
    // Case does not matter, but blanks do: the stored names were trimmed and the arguments are
    // not.
    auto it = m_colors.find(Lower(section) + "/" + Lower(key));
    return it == m_colors.end() ? defaultColor : it->second;
}

CXTPOffice2007Images* XTPOffice2007Images()
{
    static CXTPOffice2007Images images;
    return &images;
}
