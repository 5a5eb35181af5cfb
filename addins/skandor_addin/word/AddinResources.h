#pragma once
// What the add-in carries as resources: the ribbon's description and pictures (type
// "REPORT_RIBBON", by name) and the command bar's picture strip (bitmap 101). They are drawn and
// embedded at build time (res/RibbonResourceGenerator.cpp) and registered with the window layer
// under the module that holds the add-in's code.

#include "win/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet
{
constexpr const char* kRibbonResourceType = "REPORT_RIBBON";
constexpr const char* kRibbonDescription = "report_ribbon.xml";
// 23 pictures of 16 x 16 in one row, magenta (RGB 255, 0, 255) where transparent.
constexpr UINT kCommandBarBitmapId = 101;

// Registers the resources once per process; the module they are registered under.
HINSTANCE RegisterAddinResources();

namespace addin_resources
{
struct NamedResource
{
    const char* name;
    const unsigned char* data;
    size_t size;
};
// The description and the pictures of the ribbon (generated).
const std::vector<NamedResource>& RibbonResources();
// The strip's pixels 0xAARRGGBB, top row first (generated).
const uint32_t* ToolbarStrip(int& width, int& height);
} // namespace addin_resources
} // namespace quarnet
