// Tables (Range.Tables, Document.Tables) and what they are made of: rows, columns, cells and
// borders, with merged cells, preferred widths and border colours.

#include "word/DocObject.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quarnet::word::detail
{
// The position by which a table is known: the mark that ends its first cell, or the row's end mark
// when the first row has no cells. A cell is a half-open pair of positions with its mark last, so
// a first cell of 10 to 15 gives 14. The table must have at least one row.
long FirstMark(const TableSpan& t)
{
    return t.rows.front().cells.empty() ? t.rows.front().endMark : t.rows.front().cells.front().second - 1;
}

namespace
{
class TableObj;
IDispatch* NewTable(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, const TableSpan& span);

// The common part of all table objects. They keep no rows or cells, just the tracked first mark
// and the nesting depth, and each call finds the table's present layout through Span.
class TableBase : public DocObject
{
public:
    TableBase(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, int depth)
        : DocObject(std::move(doc)), at_(story, std::move(keep), start, start + 1), depth_(depth)
    {
    }

protected:
    // The result is a snapshot: its positions hold until the next Insert or Erase in the story,
    // after which code must either work on positions before the edit or call Span again. Although
    // const, this may move at_ to the table's new first mark, which is why at_ is mutable.
    TableSpan Span() const
    {
        Story& s = at_.GetStory();
        for (const TableSpan& t : Document::Tables(s, at_.range_.start, at_.range_.start, depth_))
            if (FirstMark(t) == at_.range_.start)
                return t;
        // A row was added before the first one: the old first cell is still in the table, which
        // is now known by its new first cell.
        if (at_.range_.start != at_.range_.end)
            for (const TableSpan& t : Document::Tables(s, at_.range_.start, at_.range_.start, depth_))
                if (t.start <= at_.range_.start && at_.range_.start < t.end)
                {
                    // Moving the tracked range to the new first mark lets the next call succeed in
                    // the first loop, and lets objects made from FirstMark and those made from at_
                    // agree.
                    at_.range_.start = FirstMark(t);
                    at_.range_.end = at_.range_.start + 1;
                    return t;
                }
        // The first cell was removed (its column deleted): the table now begins where it did.
        if (at_.range_.start == at_.range_.end)
            for (const TableSpan& t : Document::Tables(s, at_.range_.start, at_.range_.start, depth_))
                if (t.start == at_.range_.start)
                {
                    // The range had become empty with its mark. It is made one unit long again, so
                    // that the next call does not take the mark for removed.
                    at_.range_.start = FirstMark(t);
                    at_.range_.end = at_.range_.start + 1;
                    return t;
                }
        Fail("The table has been deleted.");
    }
    // Looks for the value 2, which Merge gives to the lower cells of a vertical merge. The top
    // cell's 1 is not looked for, because a top cell without continuations merges nothing.
    bool HasVerticalMerge(const TableSpan& t) const
    {
        for (const auto& row : t.rows)
            for (const auto& cell : row.cells)
                if (auto* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object); info && info->vMerge == 2)
                    return true;
        return false;
    }
    // The reference points into the story's units and is not to be used after an Insert or Erase.
    // Where the unit serves as a pattern for new ones, it is copied first.
    const Unit& At(long pos) const { return at_.GetStory().units[static_cast<size_t>(pos)]; }
    // Called before a single row is handed out or used. Counting rows and adding one at the end do
    // not come through here, so they still work with vertical merges.
    void RequireRowAccess(const TableSpan& t) const
    {
        if (HasVerticalMerge(t))
            Fail("Cannot access individual rows in this collection because the table has vertically merged cells.",
                 static_cast<HRESULT>(0x800A1767));
    }
    // The description of the cell whose mark is at mark, made when the cell has none.
    CellInfo& Info(long mark) const
    {
        // This can add to the model even when the caller just wants to read, as when a column's
        // width is asked for. After the addition the description is looked up again, so that the
        // caller gets the stored one and its changes last.
        Unit& unit = at_.GetStory().units[static_cast<size_t>(mark)];
        if (CellInfo* info = Model().ObjectAs<CellInfo>(unit.object))
            return *info;
        unit.object = Model().AddObject(CellInfo{});
        return *Model().ObjectAs<CellInfo>(unit.object);
    }
    int SpanOf(long mark) const
    {
        const CellInfo* info = Model().ObjectAs<CellInfo>(At(mark).object);
        // A cell without a description, or with a span below 1, counts as one grid column.
        return info ? std::max(1, info->gridSpan) : 1;
    }
    // Where each cell of the row begins in the table's grid of columns (0 the first).
    std::vector<int> GridStarts(const TableSpan::Row& row) const
    {
        // Cells with spans 1, 2 and 1 begin at 0, 1 and 3. The result has one entry for each cell,
        // so an index in it is also the cell's index in the row.
        std::vector<int> starts;
        int column = 0;
        for (const auto& cell : row.cells)
        {
            starts.push_back(column);
            column += SpanOf(cell.second - 1);
        }
        return starts;
    }
    // The grid is as wide as its widest row: rows with spans 1 + 2 and 1 + 1 make a grid of 3
    // columns. Shorter rows are allowed and simply end earlier.
    long GridColumns(const TableSpan& t) const
    {
        long columns = 0;
        for (const auto& row : t.rows)
        {
            long span = 0;
            for (const auto& cell : row.cells)
                span += SpanOf(cell.second - 1);
            columns = std::max(columns, span);
        }
        return columns;
    }
    // The table's properties are stored with its rows, in the description of each row's end mark.
    // The first row that has one answers for the table; without any, the defaults apply.
    TableInfo Props(const TableSpan& t) const
    {
        for (const auto& row : t.rows)
            if (const RowInfo* info = Model().ObjectAs<RowInfo>(At(row.endMark).object))
                return info->table;
        return {};
    }
    // Writes to every row, so the answer from Props stays the same whichever row is deleted later.
    // change runs once for each row and must therefore give the same result every time.
    template <class Change> void SetProps(const TableSpan& t, Change change)
    {
        for (const auto& row : t.rows)
        {
            Unit& end = at_.GetStory().units[static_cast<size_t>(row.endMark)];
            // A row without a description starts from the table's present properties, so the
            // change does not reset the other ones for it.
            if (Model().ObjectAs<RowInfo>(end.object) == nullptr)
                end.object = Model().AddObject(RowInfo{false, Props(t)});
            change(Model().ObjectAs<RowInfo>(end.object)->table);
        }
        Changed();
    }
    mutable Tracked at_;
    int depth_;
};

// Preferred widths as the object model gives them: points, or percent, or 0 for automatic.
double WidthValue(WidthType type, int width)
{
    // Points are stored in twentieths and percent in fiftieths: 1440 gives 72 points, 2500 gives
    // 50 percent.
    switch (type)
    {
    case WidthType::Points:
        return width / 20.0;
    case WidthType::Percent:
        return width / 50.0;
    case WidthType::Auto:
        break;
    }
    return 0;
}

WidthType ToWidthType(long value)
{
    // The cast relies on WidthType having the numbers 1 to 3 that callers pass, so anything else
    // is refused first.
    if (value < 1 || value > 3)
        Fail("The preferred width type is not valid.", E_INVALIDARG);
    return static_cast<WidthType>(value);
}

// Sets a width in the unit of its type; a width given to an automatic one makes it points.
void SetWidthValue(WidthType& type, int& width, double value)
{
    // The negated comparison refuses NaN along with negative values.
    if (!(value >= 0) || value > 10000)
        Fail("The preferred width is not valid.", E_INVALIDARG);
    if (type == WidthType::Auto)
        type = WidthType::Points;
    // The reverse of WidthValue. A percentage is cut to 100 before scaling, so 150 percent is
    // stored as 5000, while 72.5 points are stored as 1450.
    width = type == WidthType::Percent ? static_cast<int>(std::lround(std::min(value, 100.0) * 50))
                                       : static_cast<int>(std::lround(value * 20));
}

// Border colours by Word's colour index (WdColorIndex), 0 being automatic.
constexpr const char* kColorIndex[] = {"auto",   "000000", "0000FF", "00FFFF", "00FF00", "FF00FF",
                                       "FF0000", "FFFF00", "FFFFFF", "000080", "008080", "008000",
                                       "800080", "800000", "808000", "808080", "C0C0C0"};

// The comparison is exact, letter case included. A colour that is not in the table has no index
// and is reported as undefined.
long ColorIndexOf(const std::string& color)
{
    for (size_t i = 0; i < std::size(kColorIndex); ++i)
        if (color == kColorIndex[i])
            return static_cast<long>(i);
    return kUndefined;
}

class BordersObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        if (id != BordersInsideColorIndex && id != BordersOutsideColorIndex)
            return DISP_E_MEMBERNOTFOUND;
        // Inside and outside borders differ in nothing but the field, so one flag picks it for
        // both reading and writing.
        const bool inside = id == BordersInsideColorIndex;
        if (IsPut(flags))
        {
            const long index = Args::ToLong(args.PutValue());
            if (index < 0 || index >= static_cast<long>(std::size(kColorIndex)))
                Fail("The colour index is not valid.", E_INVALIDARG);
            // The index was checked against the table before this, and the colour is stored as its
            // text, which ColorIndexOf turns back into the same index.
            SetProps(t, [&](TableInfo& info) { (inside ? info.insideColor : info.outsideColor) = kColorIndex[index]; });
            return S_OK;
        }
        const TableInfo info = Props(t);
        return RetLong(result, ColorIndexOf(inside ? info.insideColor : info.outsideColor));
    }
};

class CellObj : public TableBase
{
public:
    // Two positions are tracked: the table's first mark, for Span, and the cell's own mark. keep
    // is copied to both, since each holds on to the story separately.
    CellObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableMark, int depth, long cellMark)
        : TableBase(std::move(doc), story, keep, tableMark, depth), cell_(story, keep, cellMark, cellMark + 1)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        for (size_t r = 0; r < t.rows.size(); ++r)
        {
            long column = 0;
            for (const auto& cell : t.rows[r].cells)
            {
                column += 1;
                // The cell is found again by the position of its mark, which follows edits, so its
                // row and column are those it has now. If no mark matches, the loops run out and
                // the cell counts as deleted.
                if (cell.second - 1 != cell_.range_.start)
                    continue;
                switch (id)
                {
                case CellRange:
                    return RetObject(result, NewRange(doc_, &at_.GetStory(), at_.Keep(), cell.first, cell.second));
                case CellRowIndex:
                    return RetLong(result, static_cast<long>(r + 1));
                case CellColumnIndex:
                    // The column is the cell's number within its row and not its place in the
                    // grid. After a first cell that spans two grid columns, the next one has index
                    // 2 although it begins at grid column 3. TableCell counts the same way.
                    return RetLong(result, column);
                case CellSplit:
                    Split(t, r, static_cast<size_t>(column - 1), args.Long(0, 1), args.Long(1, 1));
                    return S_OK;
                }
                return DISP_E_MEMBERNOTFOUND;
            }
        }
        Fail("The cell has been deleted.");
    }

private:
    // Split(NumRows, NumColumns): the cell becomes that many cells side by side; its text stays
    // in the first. The cell's grid columns are shared out among them, and where it has fewer
    // than the new cells, the other rows' cells over it widen so the grid stays whole.
    void Split(const TableSpan& t, size_t r, size_t c, long rows, long columns)
    {
        if (rows != 1)
            Fail("A cell can only be split into cells side by side here; the number of rows must be 1.", E_INVALIDARG);
        if (columns < 1 || columns > 63)
            Fail("The number of columns is not valid.", E_INVALIDARG);
        if (columns == 1)
            return;
        const auto& row = t.rows[r];
        const long mark = row.cells[c].second - 1;
        const int start = GridStarts(row)[c];
        CellInfo& head = Info(mark);
        const int span = std::max(1, head.gridSpan);
        const int n = static_cast<int>(columns);
        // When the cell has fewer grid columns than the new cells need, the grid grows by the
        // difference. In a table of 62 columns, splitting a cell of span 1 into 3 would make 64
        // and is refused before anything changes.
        if (GridColumns(t) + std::max(0, n - span) > 63)
            Fail("A table cannot have more than 63 columns.", E_INVALIDARG);
        // Widen the other rows first: their positions do not move.
        if (n > span)
            for (size_t other = 0; other < t.rows.size(); ++other)
            {
                if (other == r)
                    continue;
                const auto starts = GridStarts(t.rows[other]);
                for (size_t k = 0; k < starts.size(); ++k)
                {
                    const long m = t.rows[other].cells[k].second - 1;
                    // At most one cell of a row covers this grid column, so the search ends with
                    // it. Splitting a cell of span 1 into 3 adds 2 to that cell. A row that ends
                    // before the column has no such cell and keeps its spans.
                    if (starts[k] <= start && start < starts[k] + SpanOf(m))
                    {
                        Info(m).gridSpan += n - span;
                        break;
                    }
                }
            }
        // The pattern for the new cells. They take over the description but not a part in a
        // vertical merge, which the first cell alone keeps.
        CellInfo part = head;
        part.vMerge = 0;
        // A width in points is shared out evenly in whole twentieths, the remainder being dropped:
        // 1000 over 3 cells gives 333 each. Other width types are kept as they are.
        if (part.widthType == WidthType::Points && part.width > 0)
            part.width /= n;
        // When there are enough grid columns they are divided and the last cell takes the rest: 5
        // over 2 cells gives 2 and 3. Otherwise each new cell gets one column, and the other rows
        // were widened above to match.
        std::vector<int> spans(static_cast<size_t>(n), span >= n ? span / n : 1);
        if (span >= n)
            spans.back() += span % n;
        head.gridSpan = spans.front();
        head.width = part.width;
        // A copy, because the units are about to grow. Each new unit is the mark of an empty cell
        // with a description of its own.
        Unit like = At(mark);
        std::vector<Unit> added;
        for (int k = 1; k < n; ++k)
        {
            CellInfo info = part;
            info.gridSpan = spans[static_cast<size_t>(k)];
            Unit u = like;
            u.object = Model().AddObject(info);
            added.push_back(u);
        }
        // Going in after the old mark leaves the cell's text with the first cell and puts the new
        // ones to its right, in the order of spans.
        at_.GetStory().Insert(mark + 1, added);
        Changed();
    }

    Tracked cell_;
};

// Cells of a row (row >= 0), of a column of the grid (column >= 1), or of a range of a table
// (every cell but the continuations of vertical merges, in reading order).
class CellsObj : public TableBase
{
public:
    // The arguments choose one of three uses. A column above 0 comes first, then a range when
    // rangeStart is not negative, else the row whose end mark is rowMark. Negative range positions
    // are raised to 0 so that there is something valid to track; ofRange_ remembers that no range
    // was given.
    CellsObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth, long rowMark,
             long rangeStart = -1, long rangeEnd = -1, int column = 0)
        : TableBase(std::move(doc), story, keep, tableStart, depth), row_(story, keep, rowMark, rowMark + 1),
          range_(story, keep, std::max(rangeStart, 0L), std::max(rangeEnd, 0L)), ofRange_(rangeStart >= 0),
          column_(column)
    {
    }

protected:
    // Returns the positions of the cells' marks in reading order, worked out from the given
    // snapshot.
    std::vector<long> Cells(const TableSpan& t) const
    {
        std::vector<long> cells;
        for (const auto& row : t.rows)
        {
            if (column_ > 0)
            {
                const auto starts = GridStarts(row);
                // A cell belongs to the column at which it begins. One that spans columns 1 and 2
                // is listed for column 1 and not for column 2, so a column may have fewer cells
                // than the table has rows.
                for (size_t k = 0; k < starts.size(); ++k)
                    if (starts[k] == column_ - 1)
                        cells.push_back(row.cells[k].second - 1);
                continue;
            }
            if (!ofRange_ && row.endMark != row_.range_.start)
                continue;
            const long rangeStart = range_.range_.start, rangeEnd = range_.range_.end;
            for (const auto& cell : row.cells)
            {
                const CellInfo* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object);
                if (ofRange_)
                {
                    // The continuations are left out for a range alone; the cells of a row or a
                    // column include them.
                    if (info && info->vMerge == 2)
                        continue;
                    // Keeps cells that overlap the half-open range. An empty range counts as one
                    // unit long, so an insertion point at 12 still finds the cell from 10 to 15.
                    if (cell.second <= rangeStart || cell.first >= std::max(rangeEnd, rangeStart + 1))
                        continue;
                }
                cells.push_back(cell.second - 1);
            }
        }
        return cells;
    }
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        const auto cells = Cells(t);
        switch (id)
        {
        case CellsCount:
            return RetLong(result, static_cast<long>(cells.size()));
        case CellsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(cells.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, new CellObj(doc_, &at_.GetStory(), at_.Keep(), at_.range_.start, depth_,
                                                 cells[static_cast<size_t>(index - 1)]));
        }
        // Merge gets the snapshot together with the cells taken from it, so both speak of the same
        // positions.
        case CellsMerge:
            Merge(t, cells);
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    // A cell to be merged: the index of its row, its first grid column and the number of columns
    // it covers.
    struct Place
    {
        size_t row;
        int start, span;
    };

    // The text of a cell without its mark, taken out of the story.
    std::vector<Unit> TakeContent(long first, long mark)
    {
        // The units are copied before they are erased. The mark itself stays, so the cell remains
        // in its row, empty, with the mark now at first.
        std::vector<Unit> content(at_.GetStory().units.begin() + first, at_.GetStory().units.begin() + mark);
        at_.GetStory().Erase(first, mark);
        return content;
    }

    // Puts the texts at the end of the cell whose mark is at mark, each after a paragraph mark
    // unless the cell is still empty, as Word joins the texts of merged cells.
    void AppendContent(long first, long mark, const std::vector<std::vector<Unit>>& texts)
    {
        // Everything is gathered into one list and inserted once, before the mark, so that the
        // mark still ends the cell. For a cell with text A and the texts nothing, B and C, the
        // result is A, B and C in three paragraphs; the empty text adds none.
        std::vector<Unit> joined;
        bool empty = first == mark;
        for (const auto& text : texts)
        {
            if (text.empty())
                continue;
            if (!empty)
            {
                // The separating mark is made from the cell's mark and so keeps its properties and
                // depth. Its object id is cleared, or the paragraph would refer to the cell's
                // description.
                Unit paragraph = At(mark);
                paragraph.ch = kParagraph;
                paragraph.flags &= static_cast<uint8_t>(~kRowEnd);
                paragraph.object = 0;
                joined.push_back(paragraph);
            }
            joined.insert(joined.end(), text.begin(), text.end());
            empty = false;
        }
        if (!joined.empty())
            at_.GetStory().Insert(mark, joined);
    }

    // Merges the cells into one: they must cover a rectangle of the grid. Each row's cells
    // become one cell spanning their columns, and several rows then merge vertically; the first
    // cell keeps its text and gets the others' after it.
    void Merge(const TableSpan& t, const std::vector<long>& cells)
    {
        std::vector<Place> places;
        for (size_t r = 0; r < t.rows.size(); ++r)
        {
            const auto starts = GridStarts(t.rows[r]);
            // Walking the table and not the list puts the places in order of row and then column,
            // whatever the order of cells. The checks below rely on it.
            for (size_t k = 0; k < starts.size(); ++k)
                if (std::find(cells.begin(), cells.end(), t.rows[r].cells[k].second - 1) != cells.end())
                    places.push_back({r, starts[k], SpanOf(t.rows[r].cells[k].second - 1)});
        }
        // One cell or none is nothing to merge, and is not an error.
        if (places.size() < 2)
            return;
        // Rows in order, each a run of neighbouring cells over the same columns.
        std::vector<size_t> rows;
        int left = places.front().start, right = -1;
        for (size_t i = 0; i < places.size(); ++i)
        {
            const Place& p = places[i];
            if (rows.empty() || rows.back() != p.row)
            {
                // A new row must directly follow the last one, and the row just finished must have
                // ended at the right edge set by the first row.
                if (!rows.empty() && (p.row != rows.back() + 1 || places[i - 1].start + places[i - 1].span != right))
                    Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
                if (p.start != left)
                    Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
                rows.push_back(p.row);
            }
            else if (places[i - 1].start + places[i - 1].span != p.start)
                Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
            // The first row sets the right edge as it goes; each later row is compared with it at
            // its last cell. A first row with spans 1 and 2 from column 0 sets 3, so a next row
            // passes with one cell of span 3 but not with one of span 2.
            if (rows.size() == 1)
                right = p.start + p.span;
            else if (i + 1 == places.size() || places[i + 1].row != p.row)
                if (p.start + p.span != right)
                    Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
        }
        // All checks are done by now, so a selection that is not a rectangle fails with the text
        // untouched.
        Changed();
        // Across each row, from the last row up so that the rows above keep their positions.
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        {
            // The layout is read again for each row, since the row before has changed the story.
            // The row indexes stay good, because merging cells removes no row.
            const TableSpan now = Span();
            const auto& row = now.rows[*r];
            const auto starts = GridStarts(row);
            size_t head = 0;
            // This ends without a bounds check because every row in the list was found to have a
            // selected cell that begins at left.
            while (starts[head] != left)
                ++head;
            size_t last = head;
            // Takes in the cells that begin before the right edge. When the first already covers
            // the whole width, the row needs no change.
            while (last + 1 < starts.size() && starts[last + 1] < right)
                ++last;
            if (last == head)
                continue;
            CellInfo merged = Info(row.cells[head].second - 1);
            // The widths are added up when every cell has one in points, such as 1440 + 720 =
            // 2160. With mixed or other types a sum would mean nothing, and the first cell keeps
            // its own width.
            bool sumWidths = merged.widthType == WidthType::Points;
            int width = 0;
            std::vector<std::vector<Unit>> texts;
            for (size_t k = head; k <= last; ++k)
            {
                const CellInfo& info = Info(row.cells[k].second - 1);
                sumWidths = sumWidths && info.widthType == WidthType::Points;
                width += info.width;
                // The texts are copied without their cell marks, and before the erasure that
                // follows. The first cell's text stays where it is and is not copied.
                if (k > head)
                    texts.emplace_back(at_.GetStory().units.begin() + row.cells[k].first,
                                       at_.GetStory().units.begin() + row.cells[k].second - 1);
            }
            // Everything after the first cell goes, marks included. The first cell lies before it,
            // so its positions in the snapshot remain good for the steps below.
            at_.GetStory().Erase(row.cells[head + 1].first, row.cells[last].second);
            const long mark = row.cells[head].second - 1;
            CellInfo& info = Info(mark);
            info.gridSpan = right - left;
            if (sumWidths)
                info.width = width;
            AppendContent(row.cells[head].first, mark, texts);
        }
        if (rows.size() < 2)
            return;
        // Down the column: the lower cells continue the first one and give it their texts.
        const TableSpan now = Span();
        // Finds the cell that begins at the left edge and returns its positions by value. After
        // the step across, that one cell covers the row's whole part of the rectangle.
        auto cellAt = [&](size_t r)
        {
            const auto starts = GridStarts(now.rows[r]);
            for (size_t k = 0; k < starts.size(); ++k)
                if (starts[k] == left)
                    return now.rows[r].cells[k];
            Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
        };
        const auto top = cellAt(rows.front());
        std::vector<std::pair<long, long>> lower;
        for (size_t i = 1; i < rows.size(); ++i)
            lower.push_back(cellAt(rows[i]));
        // 1 marks the top cell of a vertical merge and 2 a continuation below it. This changes
        // descriptions and not the text, so the positions in the snapshot still hold.
        Info(top.second - 1).vMerge = 1;
        for (const auto& cell : lower)
            Info(cell.second - 1).vMerge = 2;
        std::vector<std::vector<Unit>> texts(lower.size());
        // Emptied from the lowest cell up, so that the ones above keep their positions, while
        // storing by index keeps the texts in reading order. The top cell lies before all of them
        // and can be filled last.
        for (size_t i = lower.size(); i-- > 0;)
            texts[i] = TakeContent(lower[i].first, lower[i].second - 1);
        AppendContent(top.first, top.second - 1, texts);
    }

    Tracked row_;
    // The range's cells follow its edits, as a range does: writing a cell's text keeps every
    // cell of the range in the collection.
    Tracked range_;
    bool ofRange_;
    // The grid column counted from 1, or 0 when the cells are not those of a column.
    int column_;
};

// Builds the units of a row without inserting them: one cell mark for each description, then the
// row's end mark. A row of 3 cells is 4 units long.
std::vector<Unit> EmptyRow(Document& model, const std::vector<CellInfo>& cells, const Unit& like, int depth,
                           const TableInfo& table = {})
{
    std::vector<Unit> units;
    Unit base = like;
    // The depth is set explicitly, since the pattern may come from the text around a new table and
    // so from one level further out.
    base.depth = static_cast<uint8_t>(depth);
    base.flags &= static_cast<uint8_t>(~kRowEnd);
    for (const CellInfo& info : cells)
    {
        Unit cell = base;
        cell.ch = kCellEnd;
        CellInfo copy = info;
        if (copy.vMerge == 1)
            copy.vMerge = 2;
        // Each mark gets a description of its own, so that a later change to one cell does not
        // reach others.
        cell.object = model.AddObject(copy);
        units.push_back(cell);
    }
    Unit end = base;
    end.ch = kCellEnd;
    end.flags |= kRowEnd;
    // The row carries the table's properties too, which keeps Props correct should this become the
    // first row.
    end.object = model.AddObject(RowInfo{false, table});
    units.push_back(end);
    return units;
}

class RowObj : public TableBase
{
public:
    RowObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth, long rowMark)
        : TableBase(std::move(doc), story, keep, tableStart, depth), row_(story, keep, rowMark, rowMark + 1)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        // Every member of a row, its index included, is refused when the table has vertically
        // merged cells.
        RequireRowAccess(t);
        for (size_t r = 0; r < t.rows.size(); ++r)
        {
            const auto& row = t.rows[r];
            // A row is known by its end mark, which stays the same while its cells are filled,
            // split or merged.
            if (row.endMark != row_.range_.start)
                continue;
            // A row without cells consists of its end mark alone and begins there.
            const long start = row.cells.empty() ? row.endMark : row.cells.front().first;
            switch (id)
            {
            case RowRange:
                return RetObject(result, NewRange(doc_, &at_.GetStory(), at_.Keep(), start, row.endMark + 1));
            case RowCells:
                return RetObject(result,
                                 new CellsObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_, row.endMark));
            case RowIndex:
                return RetLong(result, static_cast<long>(r + 1));
            case RowIsFirst:
                return RetBool(result, r == 0);
            case RowIsLast:
                return RetBool(result, r + 1 == t.rows.size());
            case RowHeadingFormat:
            {
                RowInfo* info = Model().ObjectAs<RowInfo>(At(row.endMark).object);
                if (IsPut(flags))
                {
                    if (info)
                        info->heading = Args::ToBool(args.PutValue());
                    Changed();
                    return S_OK;
                }
                return RetLong(result, info && info->heading ? -1 : 0);
            }
            case RowDelete:
                Changed();
                // The end mark is erased with the cells. If this was the first row, the table's
                // own tracked mark goes too, and Span then finds the table by the place where it
                // begins.
                at_.GetStory().Erase(start, row.endMark + 1);
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND;
        }
        Fail("The row has been deleted.");
    }

private:
    Tracked row_;
};

class RowsObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        // Item, First and Last come through here and so fail with vertical merges. The index
        // counts from 0 and must be in range.
        auto row = [&](size_t index)
        {
            RequireRowAccess(t);
            return new RowObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_, t.rows[index].endMark);
        };
        switch (id)
        {
        case RowsCount:
            return RetLong(result, static_cast<long>(t.rows.size()));
        case RowsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(t.rows.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, row(static_cast<size_t>(index - 1)));
        }
        case RowsFirst:
            return RetObject(result, row(0));
        case RowsLast:
            return RetObject(result, row(t.rows.size() - 1));
        case RowsAdd:
        {
            // Add(BeforeRow): a row shaped like its neighbour, before the given row or at the end.
            size_t before = t.rows.size();
            if (IDispatch* d = args.Dispatch(0))
            {
                VARIANT index;
                VariantInit(&index);
                DISPPARAMS none{};
                // The row is asked for its index through automation, and the answer counts from 1.
                // A row of a table with vertical merges refuses, and the addition then fails too.
                if (FAILED(d->Invoke(RowIndex, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &index, nullptr, nullptr)))
                    Fail("The row to add before is not valid.");
                before = static_cast<size_t>(std::clamp<long>(index.lVal - 1, 0, static_cast<long>(t.rows.size())));
            }
            // The new row is shaped after the one it is put before, or after the last row when it
            // goes at the end.
            const auto& model = t.rows[before < t.rows.size() ? before : t.rows.size() - 1];
            std::vector<CellInfo> cells;
            // The descriptions are copied with their spans and widths, so that the new row fits
            // the same grid. A cell without one gets the defaults.
            for (const auto& cell : model.cells)
            {
                const CellInfo* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object);
                cells.push_back(info ? *info : CellInfo{});
            }
            // In a table of 3 rows, before = 1 gives the start of the second row and before = 3
            // the place just after the last end mark.
            const long at = before < t.rows.size() ? (t.rows[before].cells.empty() ? t.rows[before].endMark
                                                                                   : t.rows[before].cells.front().first)
                                                   : t.rows.back().endMark + 1;
            at_.GetStory().Insert(at, EmptyRow(Model(), cells, At(model.endMark), depth_, Props(t)));
            Changed();
            // Read again because the insertion moved the rows. If the new row is the first one,
            // Span also moves the tracked mark to it. The index before now names the new row
            // itself.
            const TableSpan after = Span();
            return RetObject(
                result, new RowObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(after), depth_,
                                   after.rows[before < after.rows.size() ? before : after.rows.size() - 1].endMark));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// A column of the table's grid, by its number (1 the first).
class ColumnObj : public TableBase
{
public:
    // Just the number is kept, and it does not follow edits: after column 2 is deleted, an object
    // for column 2 stands for what was column 3.
    ColumnObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth, int column)
        : TableBase(std::move(doc), story, std::move(keep), tableStart, depth), column_(column)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        if (column_ > GridColumns(t))
            Fail("The column has been deleted.");
        // The cells that begin at this column.
        std::vector<long> marks;
        // A row where another cell spans over this column adds no mark, so widths are read from
        // and written to the cells that begin here.
        for (const auto& row : t.rows)
        {
            const auto starts = GridStarts(row);
            for (size_t k = 0; k < starts.size(); ++k)
                if (starts[k] == column_ - 1)
                    marks.push_back(row.cells[k].second - 1);
        }
        switch (id)
        {
        case ColumnCells:
            // With a column given, CellsObj looks at neither the row mark nor the range; they are
            // filled in to reach the last argument.
            return RetObject(result, new CellsObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_,
                                                  t.rows.front().endMark, -1, -1, column_));
        case ColumnPreferredWidthType:
        case ColumnPreferredWidth:
            if (IsPut(flags))
            {
                for (long mark : marks)
                {
                    CellInfo& info = Info(mark);
                    if (id == ColumnPreferredWidthType)
                    {
                        info.widthType = ToWidthType(Args::ToLong(args.PutValue()));
                        // An automatic width has no number, so the old one is cleared and cannot
                        // come back if the type changes again.
                        if (info.widthType == WidthType::Auto)
                            info.width = 0;
                    }
                    else
                        SetWidthValue(info.widthType, info.width, Args::ToDouble(args.PutValue()));
                }
                Changed();
                return S_OK;
            }
            {
                // What the cells agree on, else undefined.
                std::optional<std::pair<WidthType, int>> common;
                // Without a cell that begins here there is nothing to agree on, and the answer is
                // undefined.
                bool same = !marks.empty();
                for (long mark : marks)
                {
                    const CellInfo& info = Info(mark);
                    const std::pair<WidthType, int> value{info.widthType, info.width};
                    // For the type, equal types are enough. For the width, type and number must
                    // both match, because the same number means different widths in points and in
                    // percent.
                    if (common && (id == ColumnPreferredWidthType ? common->first != value.first : *common != value))
                        same = false;
                    common = value;
                }
                if (!same)
                    return id == ColumnPreferredWidthType ? RetLong(result, kUndefined)
                                                          : RetFloat(result, static_cast<float>(kUndefined));
                return id == ColumnPreferredWidthType
                           ? RetLong(result, static_cast<long>(common->first))
                           : RetFloat(result, static_cast<float>(WidthValue(common->first, common->second)));
            }
        case ColumnDelete:
        {
            // From the last row up, so that the rows above keep their positions. A cell over
            // several columns loses one; a row left without cells goes with its column.
            const int column = column_ - 1;
            for (size_t r = t.rows.size(); r-- > 0;)
            {
                const auto& row = t.rows[r];
                const auto starts = GridStarts(row);
                for (size_t k = 0; k < starts.size(); ++k)
                {
                    const long mark = row.cells[k].second - 1;
                    // This looks for the cell that covers the column, not just one that begins
                    // there. Deleting column 2 under a cell that spans columns 1 to 3 narrows it
                    // to 2 and keeps its text.
                    if (column < starts[k] || column >= starts[k] + SpanOf(mark))
                        continue;
                    if (SpanOf(mark) > 1)
                        Info(mark).gridSpan -= 1;
                    else if (row.cells.size() == 1)
                        at_.GetStory().Erase(row.cells[k].first, row.endMark + 1);
                    else
                        at_.GetStory().Erase(row.cells[k].first, row.cells[k].second);
                    // One cell at most covers the column. Stopping here also keeps the loop from
                    // using positions of this row that the erasure has moved.
                    break;
                }
            }
            Changed();
            return S_OK;
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    int column_;
};

class ColumnsObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        const long columns = GridColumns(t);
        // Does not check the index; the callers do, or pass one they know to exist.
        auto column = [&](long index)
        { return new ColumnObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_, static_cast<int>(index)); };
        switch (id)
        {
        case ColumnsCount:
            return RetLong(result, columns);
        case ColumnsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > columns)
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, column(index));
        }
        case ColumnsFirst:
            return RetObject(result, column(1));
        case ColumnsLast:
            return RetObject(result, column(columns));
        case ColumnsAdd:
        {
            // Add(BeforeColumn): only at the end; each row gets a cell like its last one.
            if (args.Dispatch(0) != nullptr)
                Fail("Columns can only be added at the end of the table here.", E_INVALIDARG);
            if (columns >= 63)
                Fail("A table cannot have more than 63 columns.", E_INVALIDARG);
            // From the last row up, so that an insertion does not move the rows still to come.
            for (size_t r = t.rows.size(); r-- > 0;)
            {
                const auto& row = t.rows[r];
                CellInfo info;
                Unit like = At(row.endMark);
                if (!row.cells.empty())
                {
                    like = At(row.cells.back().second - 1);
                    // The width is copied but a part in a vertical merge is not, so the new cell
                    // stands alone even beside merged ones.
                    info.widthType = Info(row.cells.back().second - 1).widthType;
                    info.width = Info(row.cells.back().second - 1).width;
                }
                // A row shorter than the grid gets the missing columns in its new cell.
                long span = 0;
                for (const auto& cell : row.cells)
                    span += SpanOf(cell.second - 1);
                // In a grid of 4 columns, a row that covers 3 gets a new cell of span 4 - 3 + 1 =
                // 2, and a full row one of span 1. Afterwards every row ends at the same column.
                info.gridSpan = static_cast<int>(columns - span + 1);
                like.ch = kCellEnd;
                like.flags &= static_cast<uint8_t>(~kRowEnd);
                like.object = Model().AddObject(info);
                // Inserted before the row's end mark, which makes it the row's last cell.
                at_.GetStory().Insert(row.endMark, {like});
            }
            Changed();
            return RetObject(result, column(columns + 1));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

class TablesObj;

class TableObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    // Defined after TablesObj, which it creates for the nested tables.
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;
};

class TablesObj : public DocObject
{
public:
    TablesObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, long end, int depth)
        : DocObject(std::move(doc)), range_(story, std::move(keep), start, end), depth_(depth)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        Story& story = range_.GetStory();
        // Looked up on each call, so the collection follows tables that are added or deleted in
        // its range.
        auto tables = Document::Tables(story, range_.range_.start, range_.range_.end, depth_);
        if (depth_ > 1)
        {
            // The tables nested directly in a table: only those inside it.
            std::erase_if(tables, [&](const TableSpan& t)
                          { return t.start < range_.range_.start || t.end > range_.range_.end; });
        }
        switch (id)
        {
        case TablesCount:
            return RetLong(result, static_cast<long>(tables.size()));
        case TablesItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(tables.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, NewTable(doc_, &story, range_.Keep(), tables[static_cast<size_t>(index - 1)]));
        }
        case TablesAdd:
        {
            // Add(Range, NumRows, NumColumns): a new table at the range's start, which begins a
            // paragraph of its own.
            IDispatch* where = args.Dispatch(0);
            const long rows = args.Long(1, 0), columns = args.Long(2, 0);
            // A missing count reads as 0 and is refused here with the other invalid ones. 63
            // columns is the limit that Split and ColumnsAdd keep as well.
            if (where == nullptr || rows < 1 || columns < 1 || rows > 32767 || columns > 63)
                Fail("The table's range, row count or column count is not valid.", E_INVALIDARG);
            VARIANT startV;
            VariantInit(&startV);
            DISPPARAMS none{};
            if (FAILED(where->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &startV, nullptr, nullptr)))
                Fail("The range of the new table is not valid.");
            // The story's final unit stays after the table, since the last place allowed is before
            // it.
            long at = std::clamp<long>(startV.lVal, 0, story.Length() - 1);
            const auto paragraph = story.Paragraph(at);
            Unit like = story.units[static_cast<size_t>(at)];
            like.object = 0;
            like.flags &= static_cast<uint8_t>(~kRowEnd);
            // Inside a paragraph, a paragraph mark is inserted first, so the text before the place
            // ends there and the table starts at the next position.
            if (paragraph.first != at)
            {
                Unit mark = like;
                mark.ch = kParagraph;
                story.Insert(at, {mark});
                ++at;
            }
            // One level deeper than the text it is put in: 1 in plain text at depth 0, 2 inside a
            // cell of an outer table.
            const int depth = story.units[static_cast<size_t>(at)].depth + 1;
            if (depth > 32)
                Fail("Tables cannot be nested this deeply.");
            // All rows are built first and inserted in one go. Two rows of three columns make 2 *
            // (3 + 1) = 8 units.
            std::vector<Unit> units;
            for (long r = 0; r < rows; ++r)
            {
                auto row = EmptyRow(Model(), std::vector<CellInfo>(static_cast<size_t>(columns)), like, depth);
                units.insert(units.end(), row.begin(), row.end());
            }
            story.Insert(at, units);
            Changed();
            // The new table is looked up by its start and depth, so that the object returned is
            // made from the layout as the document now reads it.
            for (const TableSpan& t : Document::Tables(story, at, at, depth))
                if (t.start == at)
                    return RetObject(result, NewTable(doc_, &story, range_.Keep(), t));
            Fail("The table could not be made.");
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    Tracked range_;
    int depth_;
};

HRESULT TableObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    const TableSpan t = Span();
    Story& story = at_.GetStory();
    switch (id)
    {
    case TableBorders:
        return RetObject(result, new BordersObj(doc_, &story, at_.Keep(), FirstMark(t), depth_));
    case TablePreferredWidthType:
        if (IsPut(flags))
        {
            const WidthType type = ToWidthType(Args::ToLong(args.PutValue()));
            SetProps(t,
                     [&](TableInfo& info)
                     {
                         info.widthType = type;
                         // As for a column, the automatic type leaves no number behind.
                         if (type == WidthType::Auto)
                             info.width = 0;
                     });
            return S_OK;
        }
        return RetLong(result, static_cast<long>(Props(t).widthType));
    case TablePreferredWidth:
        if (IsPut(flags))
        {
            const double value = Args::ToDouble(args.PutValue());
            SetProps(t, [&](TableInfo& info) { SetWidthValue(info.widthType, info.width, value); });
            return S_OK;
        }
        return RetFloat(result, static_cast<float>(WidthValue(Props(t).widthType, Props(t).width)));
    case TableRange:
        return RetObject(result, NewRange(doc_, &story, at_.Keep(), t.start, t.end));
    case TableRows:
        return RetObject(result, new RowsObj(doc_, &story, at_.Keep(), FirstMark(t), depth_));
    case TableColumns:
        return RetObject(result, new ColumnsObj(doc_, &story, at_.Keep(), FirstMark(t), depth_));
    case TableTables:
        // The range given is the table's own and the depth one more, which yields the tables
        // directly inside its cells and not those nested deeper.
        return RetObject(result, new TablesObj(doc_, &story, at_.Keep(), t.start, t.end, depth_ + 1));
    case TableNestingLevel:
        return RetLong(result, depth_);
    case TableUniform:
    {
        size_t cells = t.rows.front().cells.size();
        // A table is uniform when no cells are merged vertically and each row has as many cells as
        // the first. Cells are counted, not the grid columns they span.
        bool uniform = !HasVerticalMerge(t);
        for (const auto& row : t.rows)
            uniform = uniform && row.cells.size() == cells;
        return RetBool(result, uniform);
    }
    case TableCell:
    {
        const long row = args.Long(0, 0), column = args.Long(1, 0);
        // The column is checked against the chosen row, because rows may differ in their number of
        // cells.
        if (row < 1 || row > static_cast<long>(t.rows.size()) || column < 1 ||
            column > static_cast<long>(t.rows[static_cast<size_t>(row - 1)].cells.size()))
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        const auto& cell = t.rows[static_cast<size_t>(row - 1)].cells[static_cast<size_t>(column - 1)];
        // The lower cells of a vertical merge exist in the text but are not to be reached by
        // number; the merged cell is found at its top row.
        if (auto* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object); info && info->vMerge == 2)
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return RetObject(result, new CellObj(doc_, &story, at_.Keep(), FirstMark(t), depth_, cell.second - 1));
    }
    case TableDelete:
        Changed();
        story.Erase(t.start, t.end);
        return S_OK;
    case TableParent:
        return RetObject(result, NewDocument(doc_));
    }
    return DISP_E_MEMBERNOTFOUND;
}

IDispatch* NewTable(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, const TableSpan& span)
{
    // The span serves just to get the first mark and the depth. The object keeps those two and
    // finds the rest again when it is called.
    return new TableObj(doc, story, std::move(keep), FirstMark(span), span.depth);
}
} // namespace

IDispatch* NewTables(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end, int depth)
{
    return new TablesObj(doc, story, std::move(keep), start, end, depth);
}

// Makes the cells of a row or, with a rangeStart of 0 or more, of a range. No column is passed, so
// that use stays with ColumnObj.
IDispatch* NewCells(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth,
                    long rowMark, long rangeStart, long rangeEnd)
{
    return new CellsObj(doc, story, std::move(keep), tableStart, depth, rowMark, rangeStart, rangeEnd);
}
} // namespace quarnet::word::detail
