/*
 * Hands the add-in's embedded ribbon items and toolbar picture strip to the window layer on the
 * first call, and gives later callers the same module handle without registering again.
 */
#include "AddinResources.h"

#include "afx/Resource.h"
#include "win/Module.h"

#include <mutex>

namespace quarnet
{
HINSTANCE RegisterAddinResources()
{
    static std::once_flag once;
    static HINSTANCE module = nullptr;
    std::call_once(once,
                   []
                   {
                       // Static, so its address lies inside the module that contains this code and
                       // not on the stack.
                       static const int anchor = 0;
                       module = win::ModuleOfAddress(&anchor);
                       for (const addin_resources::NamedResource& r : addin_resources::RibbonResources())
                           afx::RegisterNamedResource(module, kRibbonResourceType, r.name, r.data, r.size);
                       int width = 0, height = 0;
                       const uint32_t* pixels = addin_resources::ToolbarStrip(width, height);
                       afx::ImageResource strip;
                       strip.width = width;
                       strip.height = height;
                       // Widened before multiplying; a 368 by 16 strip copies 5888 pixels.
                       strip.argb.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
                       afx::RegisterBitmap(module, kCommandBarBitmapId, std::move(strip));
                   });
    return module;
}
} // namespace quarnet
