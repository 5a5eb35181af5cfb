#pragma once
// Brings the texts of toolkit controls into the selected language: captions, tooltips and
// descriptions written as "KEY_default" (or with "**(KEY_default)" parts) are translated in place.

class CXTPControl;
class CXTPControls;
class CXTPCommandBars;

namespace quarnet
{
class CTranslator
{
public:
    static CTranslator& instance();
    CTranslator& operator=(const CTranslator&) { return *this; }
    CTranslator& operator=(CTranslator&&) noexcept { return *this; }

    void TranslateControl(CXTPControl* control);
    // Every control of the list and, through the bars that popups open, theirs.
    void TranslateControls(CXTPControls* controls);
    void TranslateCommandBars(CXTPCommandBars* commandBars);

private:
    CTranslator() = default;
    void TranslateControls(CXTPControls* controls, int depth);
};
} // namespace quarnet
