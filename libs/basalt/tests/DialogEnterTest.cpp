// Numbers typed into the one-line entry dialog, and the frame-rate text, in the user's notation.

#include "basalt/DialogEnter.h"
#include "basalt/FPSToString.h"
#include "win/Locale.h"

#include <gtest/gtest.h>

using namespace quarnet;

// Blanks around the number are dropped and the rest has to be read to its end, so "12x" and
// "1,2,3" fail instead of giving 12 or 1.
TEST(DialogEnter, NumbersAreReadWholeInTheUsersNotationOrWithAPoint)
{
    win::UserLocale german = win::GetUserLocale();
    german.decimal = ",";
    // Has to stay in scope to the end of the test, since the parsing and the frame-rate text below
    // both depend on the comma.
    win::ScopedThreadUserLocale scope(german);
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"20000", true, 20000}, {" 12,5 ", true, 12.5}, {"0.25", true, 0.25}, {"-3", true, -3},
        {"+7", true, 7},        {"", false, 0},         {"  ", false, 0},     {"fast", false, 0},
        {"12x", false, 0},      {"1e999", false, 0},    {"nan", false, 0},    {"1,2,3", false, 0},
    };
    for (const Case& c : cases)
    {
        double value = -1;
        EXPECT_EQ(c.ok, CDialogEnter::ParseNumber(c.text, value)) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(c.value, value) << c.text;
        }
    }
    EXPECT_EQ(CString("12,5 fps"), FPSToString(12.5));
    // A tiny negative rate rounds to zero and must not keep its sign as "-0".
    EXPECT_EQ(CString("0 fps"), FPSToString(-0.001));
}
