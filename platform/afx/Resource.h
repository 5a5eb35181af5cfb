#pragma once
// Resources kept as C++ tables that each module registers at start-up: string tables and dialog templates.
// A module is named by its handle (HINSTANCE); lookups try the current resource module first, then every
// registered module, as the framework's resource chain does.

#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quarnet::afx
{
struct StringResource
{
    UINT id;
    const char* text;
};

// One control of a dialog template; the rectangle is in dialog units. Controls are visible children, as the
// resource compiler makes them; code hides the ones it wants hidden.
struct DialogItemTemplate
{
    const char* className; // "BUTTON", "EDIT", "COMBOBOX", "STATIC", "msctls_updown32", "SysListView32" ...
    UINT id;
    const char* text;
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle = 0;
};

struct DialogTemplate
{
    UINT id;
    const char* caption;
    short x, y, cx, cy; // dialog units
    DWORD style;
    const char* fontName; // the dialog font that dialog units come from
    int fontPointSize;
    std::vector<DialogItemTemplate> items;
};

// A bitmap, icon or cursor image: width x height pixels 0xAARRGGBB, top row first; cursors have a hot spot.
struct ImageResource
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    int hotX = 0;
    int hotY = 0;
};

void RegisterStrings(HINSTANCE module, std::initializer_list<StringResource> strings);
// Images whose pixel count does not match their size are refused (false).
bool RegisterBitmap(HINSTANCE module, UINT id, ImageResource image);
bool RegisterIcon(HINSTANCE module, UINT id, ImageResource image);
bool RegisterCursor(HINSTANCE module, UINT id, ImageResource image);
enum class ImageKind
{
    Bitmap,
    Icon,
    Cursor
};
// The module given first, then the current resource module, then every registered one; false when none has it.
bool FindImage(HINSTANCE module, ImageKind kind, UINT id, ImageResource& image);
void RegisterDialog(HINSTANCE module, DialogTemplate dialogTemplate);
// Null when no module has it.
const DialogTemplate* FindDialogTemplate(UINT id);
bool FindString(UINT id, CString& text);
// Resources of a type named by text (such as "REPORT_RIBBON"): bytes under a name. Types and names
// compare without regard to case; registering a name again replaces its bytes, which must stay
// valid while the module is loaded (the table keeps the pointer).
void RegisterNamedResource(HINSTANCE module, const char* type, const char* name, const void* data, size_t size);
} // namespace quarnet::afx

// Named resources as the system's loader gives them: the module's resource (a null module: the
// current resource module), its bytes, their size. Null or 0 when there is none.
struct HRSRC__;
typedef HRSRC__* HRSRC;
HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type);
HANDLE LoadResource(HINSTANCE module, HRSRC resource);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
const void* LockResource(HANDLE loaded);
// The module that holds the named resource: the current resource module first, then every
// registered one in registration order; null when none does.
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);

// Loads a string resource; 0 when there is none (the buffer then holds an empty text).
int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int cchBufferMax);
// The framework's CString::LoadString, as a free function here.
BOOL AfxLoadString(UINT nID, CString& rString);
