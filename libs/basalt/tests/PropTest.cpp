// Properties: edits under the user's locale and their limits, the string-list stored form,
// composites (dirty state, events climbing the tree, what is saved) and persistence.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/PropImpl.h"
#include "basalt/StreamMemory.h"

#include "StreamTestSupport.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Exercises property objects through small concrete subclasses: values are set directly or as
// typed text, read back, saved to a stream and loaded into a fresh object. Events are caught by
// Recorder sinks that append to one shared log, so the order between the levels of a tree can be
// compared. A group points to its children without owning them, so the tests declare the children
// first. Loading by hand needs a fixed order: write the record, go back with SeekBegin, then call
// LoadKnown.
class RangedDouble : public CPropDoubleImpl<>
{
public:
    // The limits go straight into the fields of the base, so nothing is checked against them here.
    // A minimum and maximum of 0 mean no range: -1e6 is accepted by such a property below.
    RangedDouble(const CString& tag, double minimum, double maximum, int precision = 2)
        : CPropDoubleImpl<>(tag, nullptr, tag + " name", tag + " description")
    {
        m_minimum = minimum;
        m_maximum = maximum;
        m_precision = precision;
    }
};

class Choice : public CPropStringListImpl<>
{
public:
    explicit Choice(const CString& tag) : CPropStringListImpl<>(tag, nullptr, tag, CString())
    {
        // The index of an item is its place in this text: Off is 0, Transmission 1, Distance 2.
        SetItems("Off;Transmission;Distance");
    }
};

class Text : public CPropStringImpl<>
{
public:
    explicit Text(const CString& tag) : CPropStringImpl<>(tag, nullptr, tag, CString()) {}
};

// A composite over children it does not own.
class Group : public CPropCompositeImpl<>
{
public:
    // Makes this group the parent of each child, the link by which a child's event climbs the
    // tree. The pointers are kept as given, so the children must live as long as the group is
    // used.
    Group(const CString& tag, std::vector<IProp*> children)
        : CPropCompositeImpl<>(tag, nullptr, tag, CString()), m_children(std::move(children))
    {
        for (IProp* child : m_children)
            child->SetPropParent(this);
    }
    int GetSubPropCount() const override { return static_cast<int>(m_children.size()); }
    // There is no bounds check: the index must lie between 0 and GetSubPropCount() - 1.
    IProp* GetSubProp(int index) const override { return m_children[static_cast<size_t>(index)]; }
    // Sets the field of the base that decides whether Save writes read-only children too.
    void SaveReadOnly(int save) { m_saveReadOnly = save; }

private:
    std::vector<IProp*> m_children;
};

// Records what reaches it, in order, across sinks.
struct Recorder : IPropSink
{
    Recorder(std::vector<std::string>* log, const std::string& name) : log(log), name(name) {}
    // Builds the entry from the outermost event inwards: the name and kind first, then
    // "/kind@index" for each nested event. A kind 7 about child 2 that nests a kind 3 gives
    // "name:7/3@2".
    int OnEvent(const IProp* source, CPropEventData* data) override
    {
        std::string entry = name + ":" + std::to_string(data->m_kind);
        // The index is read from the outer level and the kind from the nested one, because the
        // outer event says which child the nested event came from.
        for (CPropEventData* level = data; level->m_nested; level = level->m_nested)
            entry += "/" + std::to_string(level->m_nested->m_kind) + "@" + std::to_string(level->m_childIndex);
        log->push_back(entry);
        lastParam = data->m_param;
        lastSource = source;
        return 1;
    }
    std::vector<std::string>* log;
    std::string name;
    void* lastParam = nullptr;
    const IProp* lastSource = nullptr;
};

// The text a property tree writes to a text stream.
std::string SavedText(const IProp& prop, const TempDir& dir)
{
    // The name is fixed, so a later call in the same directory replaces the earlier text; the
    // comparisons of a whole file count on that.
    const std::string path = dir.File("props.txt");
    {
        COStreamText out(path.c_str());
        prop.Save(&out);
        // Closed before the file is opened for reading, so that the whole text has been written
        // out by then.
        out.Close();
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// Each case starts from a new property at 0.25 with limits 0 and 1, so a refused text must leave
// 0.25. Under 1033 "1.5" is a number but lies above the maximum; under 1031 both "0,5" and "0.5"
// give 0.5. Blanks around a number are accepted, while trailing letters and an empty text are
// refused.
TEST(PropDouble, EditsFollowTheRangeAndTheUserLocale)
{
    const struct
    {
        LCID locale;
        const char* text;
        int accepted;
        double value; // afterwards; the start value is 0.25
    } cases[] = {
        {1033, "1.5", 0, 0.25}, {1033, "0.5", 1, 0.5},    {1031, "0,5", 1, 0.5},
        {1031, "0.5", 1, 0.5},  {1033, "0.5x", 0, 0.25},  {1033, " 1 ", 1, 1.0},
        {1033, "", 0, 0.25},    {1033, "-0.01", 0, 0.25}, {1033, "abc", 0, 0.25},
    };
    for (const auto& c : cases)
    {
        // Has to be in place before SetEditValue, which reads the text by the user's locale.
        UserLocaleScope locale(c.locale);
        RangedDouble prop("emissivity", 0, 1);
        ASSERT_EQ(1, prop.SetDouble(0.25, nullptr));
        EXPECT_EQ(c.accepted, prop.SetEditValue(c.text, nullptr)) << c.text;
        // Comparing doubles for equality works here because 0.25, 0.5 and 1 have exact binary
        // forms.
        EXPECT_EQ(c.value, prop.GetDouble()) << c.text;
    }

    // Without a range any value is taken.
    RangedDouble free("distance", 0, 0);
    EXPECT_EQ(1, free.SetEditValue("-1e6", nullptr));
    EXPECT_EQ(-1e6, free.GetDouble());
}

TEST(PropDouble, ShowsItsPrecisionWithTheUserSeparator)
{
    RangedDouble prop("temperature", 0, 0, 2);
    prop.SetDouble(20.456, nullptr);
    {
        UserLocaleScope german(1031);
        EXPECT_EQ("20,46", prop.GetEditValue());
    }
    {
        UserLocaleScope american(1033);
        EXPECT_EQ("20.46", prop.GetDisplayValue());
    }
    // With precision 0 the text has neither separator nor decimals, and 2.6 is rounded up to 3,
    // not cut to 2.
    RangedDouble whole("count", 0, 0, 0);
    whole.SetDouble(2.6, nullptr);
    EXPECT_EQ("3", whole.GetEditValue());
    EXPECT_EQ(1, whole.IsNumber());
}

TEST(PropDouble, SavesTheDigitsItsPrecisionNeeds)
{
    // precision + 2 significant digits in a text stream, and one more for each integer digit
    // past the first.
    TempDir dir;
    // For 123.456789 at precision 2 the sum is 2 + 2 digits and 2 more for the integer digits past
    // the first, so 6 digits: 123.457. For 12345678.9 at precision 0 it is 0 + 2 + 7 = 9, which
    // keeps the value whole. 0.123456 gets no extra digit and is written with 4: 0.1235.
    const struct
    {
        double value;
        int precision;
        const char* written;
    } cases[] = {
        {3.14159265, 2, "3.142"},      {0.123456, 2, "0.1235"},       {123.456789, 2, "123.457"},
        {-98765.4321, 1, "-98765.43"}, {12345678.9, 0, "12345678.9"},
    };
    for (const auto& c : cases)
    {
        RangedDouble prop("value", 0, 0, c.precision);
        prop.SetDouble(c.value, nullptr);
        // The whole record: no digit more or less than the precision needs.
        EXPECT_EQ(SavedText(prop, dir), std::string("value double {") + c.written + "}\n");
    }
}

// A semicolon ends an item. "a;;b;" therefore gives "a", an empty item and "b": the empty one in
// the middle counts, the semicolon at the end adds none. Asking for text past the last item gives
// an empty string.
TEST(PropStringList, ItemsAndTheStoredForm)
{
    Choice choice("mode");
    CPropStringListImpl<> split("split", nullptr, "split", CString());
    split.SetItems("a;;b;");
    ASSERT_EQ(3, split.GetItemCount());
    EXPECT_EQ("", split.GetItemText(1));
    EXPECT_EQ("b", split.GetItemText(2));
    EXPECT_EQ("", split.GetItemText(3));
    // A second call replaces the items, so the count falls from 3 to 2; an empty item at the front
    // counts as well.
    split.SetItems(";x");
    EXPECT_EQ(2, split.GetItemCount());
    EXPECT_EQ("x", split.GetItemText(1));

    EXPECT_EQ("2 Distance", choice.ToStoredText(2));
    // Valid indices run from 0 to 2; 3 and -1 are refused with 0.
    EXPECT_EQ(0, choice.SelectIndex(3, nullptr));
    EXPECT_EQ(0, choice.SelectIndex(-1, nullptr));
    EXPECT_EQ(1, choice.SelectIndex(1, nullptr));
    EXPECT_EQ("Transmission", choice.GetDisplayValue());

    // Loading selects by the text first, then by the number; otherwise the selection stays.
    const struct
    {
        const char* stored;
        int64_t selected;
    } cases[] = {
        {"7 Distance", 2}, {"0 Transmission", 1}, {"1 Nothing", 1}, {"9 Nothing", 0}, {"NoBlank", 0}, {"2 ", 2},
    };
    // "7 Distance" selects 2 by its text although no item has the number 7. "1 Nothing" matches no
    // text and falls back to the number 1, and "2 " has no text to match, so its number counts. "9
    // Nothing" fails on both and "NoBlank" has no number in front, so both keep the initial 0.
    for (const auto& c : cases)
    {
        Choice loaded("mode");
        CStreamMemory stream;
        stream.BeginRecordOut("mode");
        stream.WriteStr(c.stored);
        // Back to the start, since the stream stands behind the record just written.
        stream.SeekBegin();
        loaded.LoadKnown(&stream);
        EXPECT_EQ(c.selected, loaded.GetSelectedIndex()) << c.stored;
    }
}

TEST(PropComposite, DirtyStateCoversTheChildren)
{
    Text a("a");
    Text b("b");
    Group group("group", {&a, &b});
    EXPECT_EQ(0, group.IsDirty());
    b.SetDirty(1);
    EXPECT_EQ(1, group.IsDirty());
    group.SetDirty(1);
    EXPECT_EQ(1, b.IsDirty());
    // Clearing has to reach the children: with b still dirty the group would go on reporting
    // dirty.
    group.SetDirty(0);
    EXPECT_EQ(0, group.IsDirty());
    EXPECT_EQ(0, b.IsDirty());
}

// The root holds the sibling at 0 and the parent at 1, and the parent holds the leaf at 0. A
// change of the leaf wraps its event once at each level, and each level has one sink, so one
// change makes three entries.
TEST(PropComposite, EventsClimbToTheRootBeforeTheOwnSinks)
{
    std::vector<std::string> log;
    RangedDouble leaf("leaf", 0, 0);
    Group parent("parent", {&leaf});
    Text sibling("sibling");
    // The sibling takes place 0 so that the parent gets index 1 and cannot be confused with the
    // leaf's index 0 in the log.
    Group root("root", {&sibling, &parent});
    Recorder leafSink(&log, "leaf"), parentSink(&log, "parent"), rootSink(&log, "root");
    leaf.AddSink(&leafSink);
    parent.AddSink(&parentSink);
    root.AddSink(&rootSink);

    int param = 0;
    leaf.SetDouble(3, &param);
    // The root hears first: kind 7 about its child 1, nesting the parent's kind 7 about child 0,
    // nesting the leaf's kind 1.
    EXPECT_EQ((std::vector<std::string>{"root:7/7@1/1@0", "parent:7/1@0", "leaf:1"}), log);
    // The caller's parameter arrives unchanged at the top, while the source is the property the
    // sink is attached to, here the root and not the leaf that changed.
    EXPECT_EQ(&param, rootSink.lastParam);
    EXPECT_EQ(&root, rootSink.lastSource);

    log.clear();
    leaf.SetReadOnly(1, nullptr);
    leaf.SetVisible(0, &param);
    // Entries 0 to 2 come from SetReadOnly and 3 to 5 from SetVisible, each time root, parent,
    // leaf; the leaf's own entries are therefore 2 and 5.
    EXPECT_EQ(3u + 3u, log.size());
    EXPECT_EQ("leaf:2", log[2]);
    EXPECT_EQ("leaf:3", log[5]);
    EXPECT_EQ(1, leaf.IsReadOnly());
    EXPECT_EQ(0, leaf.IsVisible());

    // A property that is not a child is ignored by the composite.
    log.clear();
    Text stranger("stranger");
    root.OnSubPropEvent(&stranger, nullptr);
    EXPECT_TRUE(log.empty());

    // Silent sources deliver nothing; loading signals with a null parameter.
    leaf.SetSilent(1);
    leaf.SetDouble(4, &param);
    // Two entries in place of three: silence holds back the leaf's own sinks, while the parent and
    // the root still hear of the change.
    EXPECT_EQ(2u, log.size());
    leaf.SetSilent(0);
    log.clear();
    CStreamMemory stream;
    stream.BeginRecordOut("leaf");
    stream.WriteDbl(5);
    stream.SeekBegin();
    leaf.LoadKnown(&stream);
    EXPECT_EQ("leaf:1", log.back());
    EXPECT_EQ(nullptr, leafSink.lastParam);
    EXPECT_EQ(5, leaf.GetDouble());
    // The recorders are declared after the properties and so destroyed before them; they are taken
    // off here so that no property keeps a pointer to a recorder that is gone.
    leaf.RemoveSink(&leafSink);
    parent.RemoveSink(&parentSink);
    root.RemoveSink(&rootSink);
}

// Saves one tree and loads it into a second with the same tags in another order, so a match by
// position would fail. The nested group checks the same one level further down.
TEST(PropComposite, SavesAndLoadsItsChildrenByTag)
{
    TempDir dir;
    RangedDouble emissivity("emissivity", 0, 1);
    Choice mode("mode");
    Text note("note");
    RangedDouble locked("locked", 0, 0);
    RangedDouble inner("inner_value", 0, 0);
    Group nested("nested", {&inner});
    Group group("params", {&emissivity, &mode, &note, &locked, &nested});
    emissivity.SetDouble(0.95, nullptr);
    mode.SelectIndex(2, nullptr);
    note.SetEditValue("roof; north side", nullptr);
    locked.SetDouble(7, nullptr);
    locked.SetReadOnly(1, nullptr);
    inner.SetDouble(-4.5, nullptr);

    // A read-only child is left out until the owner asks for it.
    EXPECT_EQ(std::string::npos, SavedText(group, dir).find("locked"));
    group.SaveReadOnly(1);
    EXPECT_NE(std::string::npos, SavedText(group, dir).find("locked"));
    group.SaveReadOnly(0);

    CStreamMemory stream;
    group.Save(&stream);
    stream.SeekBegin();
    RangedDouble emissivity2("emissivity", 0, 1);
    Choice mode2("mode");
    Text note2("note");
    RangedDouble locked2("locked", 0, 0);
    RangedDouble inner2("inner_value", 0, 0);
    Group nested2("nested", {&inner2});
    Group group2("params", {&note2, &nested2, &mode2, &locked2, &emissivity2}); // another order
    // 1 differs from the 7 of the first tree, so a record of the read-only child in the stream
    // would show.
    locked2.SetDouble(1, nullptr);
    group2.LoadKnown(&stream);
    EXPECT_EQ(0.95, emissivity2.GetDouble());
    EXPECT_EQ(2, mode2.GetSelectedIndex());
    EXPECT_EQ("roof; north side", note2.GetEditValue());
    EXPECT_EQ(1, locked2.GetDouble()); // absent: unchanged
    EXPECT_EQ(-4.5, inner2.GetDouble());

    // Unknown records are skipped; a stored value outside the range is ignored.
    CStreamMemory other;
    other.BeginRecordOut("params");
    other.BeginCompositeOut();
    // The unknown record is a composite itself, so skipping it must also pass over its inner x to
    // arrive at emissivity behind it.
    other.BeginRecordOut("unknown");
    other.BeginCompositeOut();
    other.BeginRecordOut("x");
    other.WriteInt(1);
    other.EndCompositeOut();
    other.BeginRecordOut("emissivity");
    other.WriteDbl(1.5);
    other.EndCompositeOut();
    other.SeekBegin();
    group2.LoadKnown(&other);
    EXPECT_EQ(0.95, emissivity2.GetDouble());

    // Indices follow the order given to the constructor, so note, the third child, is 2. Tags are
    // compared with their case, and a null composite gives -1.
    EXPECT_EQ(2, CPropCompositeImpl<>::FindSubProp(&group, "note"));
    EXPECT_EQ(-1, CPropCompositeImpl<>::FindSubProp(&group, "Note"));
    EXPECT_EQ(-1, CPropCompositeImpl<>::FindSubProp(nullptr, "note"));
    // The member lookups go through the composite's own children.
    EXPECT_EQ(4, group.FindSubPropIndex("nested"));
    // The search stays on one level: inner_value belongs to nested and is not found from the group
    // above.
    EXPECT_EQ(-1, group.FindSubPropIndex("inner_value"));
    EXPECT_EQ(&nested, group.FindSubProp("nested"));
    EXPECT_EQ(nullptr, group.FindSubProp("Note"));
}

// The cases share one property, so a refused text must keep the value of the case before: from the
// third on it stays -7. 99999999999 does not fit a 32-bit int and is refused, not cut. The two
// accepted edits signal and the refused ones do not, hence two entries in the log.
TEST(PropInteger, EditsKeepTheLimitsAndSurviveAStream)
{
    CPropIntegerImpl<> number("count", nullptr, "count", CString());
    std::vector<std::string> log;
    Recorder sink(&log, "n");
    number.AddSink(&sink);
    const struct
    {
        const char* text;
        int accepted;
        int value;
    } cases[] = {{" 42 ", 1, 42}, {"-7", 1, -7}, {"4.2", 0, -7}, {"12abc", 0, -7}, {"", 0, -7}, {"99999999999", 0, -7}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.accepted, number.SetEditValue(c.text, nullptr)) << c.text;
        EXPECT_EQ(c.value, number.GetInteger()) << c.text;
    }
    EXPECT_EQ((std::vector<std::string>{"n:1", "n:1"}), log);
    EXPECT_EQ("-7", number.GetDisplayValue());

    number.SetIntegerRange(0, 10); // pulls the value in
    // -7 lies below the new range and moves to the nearer limit, 0.
    EXPECT_EQ(0, number.GetInteger());
    // The limits themselves belong to the range: 11 is refused, 10 is accepted.
    EXPECT_EQ(0, number.SetInteger(11, nullptr));
    EXPECT_EQ(1, number.SetInteger(10, nullptr));

    CStreamMemory stream;
    number.Save(&stream);
    stream.SeekBegin();
    CPropIntegerImpl<> loaded("count", nullptr, "count", CString());
    loaded.LoadKnown(&stream);
    EXPECT_EQ(10, loaded.GetInteger());
    number.RemoveSink(&sink);
}

// The cases share one flag, so "yes" and the empty text, both refused, must leave the 1 set by
// "TRUE". Blanks around the text are dropped, and the case of the letters does not matter.
TEST(PropBool, EditTextsAndStream)
{
    CPropBoolImpl<> flag("visible", nullptr, "visible", CString());
    const struct
    {
        const char* text;
        int accepted;
        int value;
    } cases[] = {{"1", 1, 1}, {" 0 ", 1, 0}, {"TRUE", 1, 1}, {"yes", 0, 1}, {"", 0, 1}, {"false", 1, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.accepted, flag.SetEditValue(c.text, nullptr)) << c.text;
        EXPECT_EQ(c.value, flag.GetBool()) << c.text;
    }
    // A non-zero value such as 5 is stored as 1, so it also reads back and displays as 1.
    flag.SetBool(5, nullptr);
    EXPECT_EQ(1, flag.GetBool());
    EXPECT_EQ("1", flag.GetDisplayValue());

    CStreamMemory stream;
    flag.Save(&stream);
    stream.SeekBegin();
    CPropBoolImpl<> loaded("visible", nullptr, "visible", CString());
    loaded.LoadKnown(&stream);
    EXPECT_EQ(1, loaded.GetBool());
    // A value of another kind is refused as malformed input.
    CStreamMemory text;
    text.BeginRecordOut("visible");
    text.WriteStr("1");
    text.SeekBegin();
    try
    {
        loaded.LoadKnown(&text);
        ADD_FAILURE() << "a text read as a yes/no value";
    }
    catch (CException* e)
    {
        // The exception is thrown as a pointer in the MFC manner, so the handler has to free it
        // with Delete.
        e->Delete();
    }
    EXPECT_EQ(1, loaded.GetBool());
}

// TypeReaction picks the callback operation by the kind of the property and passes the parameter
// on. A number arrives at OnPropString, like a text.
TEST(PropComposite, TypeReactionCallsTheOperationOfItsKind)
{
    struct Callback : IPropCallback
    {
        void OnPropString(IPropString* p, IVarParam* v) override { seen.push_back("string:" + Name(p, v)); }
        void OnPropStringList(IPropStringList* p, IVarParam* v) override { seen.push_back("list:" + Name(p, v)); }
        void OnPropCustom(IPropCustom* p, IVarParam* v) override { seen.push_back("custom:" + Name(p, v)); }
        void OnPropComposite(IPropComposite* p, IVarParam* v) override { seen.push_back("composite:" + Name(p, v)); }
        // The plus sign stands for a parameter that is not null, so one lost on the way would show
        // in the entry.
        std::string Name(IProp* p, IVarParam* v) { return std::string(p->Tag().GetString()) + (v ? "+" : ""); }
        std::vector<std::string> seen;
    };
    // The bodies are stubs, since the choice made by TypeReaction is all that matters here.
    struct Custom : CPropCustomImpl<>
    {
        Custom() : CPropCustomImpl<>("custom", nullptr, "custom", CString()) {}
        CString GetDisplayValue() const override { return "..."; }
        void SaveImpl(IOStream*) const override {}
        int LoadImpl(IIStream*, const CString&) override { return 1; }
        void CustomAction(IVarParam*) override {}
    };
    Text text("text");
    RangedDouble number("number", 0, 0);
    Choice choice("choice");
    Custom custom;
    Group group("group", {});
    Callback callback;
    IVarParam param;
    for (IProp* p : std::vector<IProp*>{&text, &number, &choice, &custom, &group})
        p->TypeReaction(&callback, &param);
    EXPECT_EQ((std::vector<std::string>{"string:text+", "string:number+", "list:choice+", "custom:custom+",
                                        "composite:group+"}),
              callback.seen);
    // A plain composite has no browser of its own and answers null.
    EXPECT_EQ(nullptr, group.CreateCustomBrowser(nullptr));
    EXPECT_EQ("number name", number.GetDisplayName2());
}
