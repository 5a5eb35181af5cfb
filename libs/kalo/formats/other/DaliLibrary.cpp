/*
 * Loads an optional image library at run time and hands out its functions as one table of
 * pointers. The first request builds a static holder from two callbacks, one that loads from a
 * folder and one that names the default folder; lookups and folder changes both go through that
 * holder. Callers must test the table for null before using it.
 */
#include "kalo/formats/other/DaliLibrary.h"

#include "basalt/Utils.h"
#include "kalo/formats/other/OptionalLibrary.h"
#include "win/Module.h"

#include <memory>

namespace quarnet
{

namespace
{

// The looked-up address has no type, so the cast trusts the member's declaration to match the
// exported function. Gives false if the name is missing.
template <class F> bool Bind(HMODULE module, const char* name, F& function)
{
    function = reinterpret_cast<F>(::GetProcAddress(module, name));
    return function != nullptr;
}

// Returns either a complete table or null; the chain of bindings stops at the first missing name.
std::unique_ptr<DaliFunctions> Load(const CString& folder)
{
    const CString path = folder + "/libdaliimage.so";
    HMODULE module = LoadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return nullptr;
    auto f = std::make_unique<DaliFunctions>();
    const bool all =
        Bind(module, "DaliOpenImage", f->OpenImage) && Bind(module, "DaliGetImageSize", f->GetImageSize) &&
        Bind(module, "DaliReleaseImage", f->ReleaseImage) && Bind(module, "DaliCloseImage", f->CloseImage) &&
        Bind(module, "DaliSetDataCallback", f->SetDataCallback) && Bind(module, "DaliRequestData", f->RequestData) &&
        Bind(module, "DaliGetEmissivityDistance", f->GetEmissivityDistance) &&
        Bind(module, "DaliGetReflectedHumidity", f->GetReflectedHumidity) &&
        Bind(module, "DaliGetAtmosphere", f->GetAtmosphere) &&
        Bind(module, "DaliSetEmissivityDistance", f->SetEmissivityDistance) &&
        Bind(module, "DaliSetReflectedHumidity", f->SetReflectedHumidity) &&
        Bind(module, "DaliSetAtmosphere", f->SetAtmosphere) &&
        Bind(module, "DaliSignalToTemperature", f->SignalToTemperature) &&
        Bind(module, "DaliTemperatureToSignal", f->TemperatureToSignal);
    // A library that lacks any of the functions is not used at all: a call through a missing
    // one would crash the program.
    if (!all)
    {
        FreeLibrary(module);
        return nullptr;
    }
    // The module stays loaded for the rest of the process.
    return f;
}

CString DefaultFolder()
{
    return GetPathToExe() + "/Dali";
}

OptionalLibrary<DaliFunctions>& TheLibrary()
{
    // Created on the first call, so nothing is set up at program start.
    static OptionalLibrary<DaliFunctions> library(Load, DefaultFolder);
    return library;
}

} // namespace

const DaliFunctions* GetDaliLibrary()
{
    return TheLibrary().Get();
}

void SetDaliLibraryFolder(const CString& folder)
{
    TheLibrary().SetFolder(folder);
}

} // namespace quarnet
