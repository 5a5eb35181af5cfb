/*
 * Gives the synthetic pattern source its driver name, translated title and settings help, and
 * creates the source objects. Each source is handed this factory and returns it from GetFactory,
 * so the factory must outlive its sources.
 */
#include "rtl_synthetic/SourceFactoryPattern.h"

#include "basalt/TranslatorCSV.h"
#include "rtl_synthetic/RealtimePattern.h"

#include <new>

namespace quarnet
{
CString CSourceFactoryPattern::GetName() const
{
    return "TestPattern";
}

CString CSourceFactoryPattern::GetDisplayName() const
{
    return CTranslatorCSV::Instance().Translate(CString("QV001427"), CString("Test Pattern"));
}

ThermoImageSource* CSourceFactoryPattern::CreateSource()
{
    // A failed allocation gives null instead of an exception.
    return new (std::nothrow) CRealtimePattern(this);
}

CString CSourceFactoryPattern::GetSettingsHelp() const
{
    return "'Path': path to the simulation sequence, can be relative to the program's settings folder (no "
           "default);\n";
}
} // namespace quarnet
