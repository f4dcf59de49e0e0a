// Parsing messages into tables by a definition: which definition matches, the shape of the
// tables, and the value of each kind of cell.
#include "VTXtestLibrary.h"
#include "VTXtestMessages.h"

#include <vector>

using namespace VTXtestMessages;

namespace {

// Parses messages with the definition parse.qsd and reads the resulting tables back through the
// library's functions. A parse picks a section by its match lines and gives its index and a table
// with one row; repeated segments become rows of sub-tables. The tests go from the table's shape
// to the cell values, then to wrong types, positions and arguments. Each test gets a newly loaded
// engine, and most use fresh tables because a failed parse leaves earlier contents in place.
class VTXparse : public testing::Test {
protected:
    VTXtestEngine Engine{VTXtestLibrary::fixture("parse.qsd")};
};

// One message and the table expected from it. When Result is not VTX_OK, the fields after it are
// not looked at.
struct ShapeCase {
    const char* Name;
    std::string Message;
    VTXresult Result;
    uint32_t Index;
    std::vector<uint32_t> ColumnTypes;
    /// Rows of each sub-table of row 0.
    std::vector<uint32_t> SubTableRows;
};

} // namespace

TEST_F(VTXparse, MessagesGiveTheMatchingDefinitionAndItsTableShape) {
    // Ten columns, in the order of the ADT section. Column 6, of type 1, is read as an integer in
    // the next test.
    const std::vector<uint32_t> adtTypes = {0, 4, 0, 0, 0, 0, 1, 0, 0, 0};
    const ShapeCase cases[] = {
        {"ADT", Adt, VTX_OK, 0, adtTypes, {}},
        {"ADT, LF line ends", withLineEnds(Adt, "\n"), VTX_OK, 0, adtTypes, {}},
        {"ADT, CR LF line ends and blank lines", withLineEnds(Adt, "\r\n\r\n"), VTX_OK, 0, adtTypes, {}},
        {"ORU: three OBX, one NTE", Oru, VTX_OK, 1, {0}, {3, 1}},
        {"ORU without OBX", "MSH|^~\\&|LAB|SF|RA|RF|x||ORU^R01|MSG4\r", VTX_OK, 1, {0}, {0, 0}},
        // The match value "ORU^R01" is written with the standard delimiters.
        {"ORU with # separators", HashOru, VTX_OK, 1, {0}, {3, 0}},
        {"ACK", Ack, VTX_OK, 2, {0, 0}, {}},
        {"NACK", Nack, VTX_ERROR_NO_MATCH, 0, {}, {}},
        {"unknown type", "MSH|^~\\&|A|B|C|D|x||SIU^S12|M\r", VTX_ERROR_NO_MATCH, 0, {}, {}},
        {"no HL7", "hello, world", VTX_ERROR_NOT_HL7, 0, {}, {}},
        {"empty", "", VTX_ERROR_NOT_HL7, 0, {}, {}},
        {"blank before MSH", " " + Adt, VTX_ERROR_NOT_HL7, 0, {}, {}},
        {"shorter than its delimiters", "MSH|^~", VTX_ERROR_NOT_HL7, 0, {}, {}},
        {"a delimiter repeated", "MSH|^~\\|A|B||||ADT^A01\r", VTX_ERROR_NOT_HL7, 0, {}, {}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        VTXtestTable table;
        // A wrong result ends the whole test, because the shape checks below would then tell
        // nothing.
        ASSERT_EQ(c.Result, table.parse(Engine, c.Message));
        if (c.Result != VTX_OK) {
            // A failed parse leaves the new table empty.
            EXPECT_EQ(0u, VTXcount(vtx().VTXtableCountOfRow, table.Handle));
            EXPECT_EQ(0u, VTXcount(vtx().VTXtableCountOfColumn, table.Handle));
            continue;
        }
        EXPECT_EQ(c.Index, table.Index);
        EXPECT_EQ(1u, VTXcount(vtx().VTXtableCountOfRow, table.Handle));
        // The sizes must agree before the loop uses them as column numbers.
        ASSERT_EQ(c.ColumnTypes.size(), VTXcount(vtx().VTXtableCountOfColumn, table.Handle));
        for (uint32_t column = 0; column < c.ColumnTypes.size(); ++column) {
            uint32_t type = 99;
            EXPECT_EQ(VTX_OK, vtx().VTXtableColumnType(table.Handle, column, &type));
            EXPECT_EQ(c.ColumnTypes[column], type) << "column " << column;
        }
        // The number of sub-tables comes from the definition, not the message: an ORU without OBX
        // still has two, each with 0 rows.
        ASSERT_EQ(c.SubTableRows.size(), VTXcount(vtx().VTXtableCountOfSubTable, table.Handle));
        for (uint32_t index = 0; index < c.SubTableRows.size(); ++index) {
            const VTXhandle subTable = VTXsubTable(table.Handle, 0, index);
            EXPECT_EQ(c.SubTableRows[index], VTXcount(vtx().VTXtableCountOfRow, subTable))
                << "sub-table " << index;
            // Groups cannot be nested in a definition, so a sub-table has none of its own.
            EXPECT_EQ(0u, VTXcount(vtx().VTXtableCountOfSubTable, subTable));
        }
    }
}

TEST_F(VTXparse, FieldsComponentsAndRepetitionsReachTheirCells) {
    VTXtestTable table;
    ASSERT_EQ(VTX_OK, table.parse(Engine, Adt));
    // A null entry marks a column that is not text and is skipped by the loop. Columns 2 and 3
    // show one component, "A01", beside its whole field, "ADT^A01"; columns 4 and 5 hold the field
    // separator and the other delimiters themselves.
    const char* const expected[] = {"MSG1",  nullptr, "A01", "ADT^A01", "|",
                                    "^~\\&", nullptr, "123", "JOHN",    ""};
    for (uint32_t column = 0; column < 10; ++column) {
        if (expected[column]) {
            EXPECT_EQ(expected[column], VTXtext(table.Handle, column, 0)) << "column " << column;
        }
    }
    int32_t setId = 0;
    EXPECT_EQ(VTX_OK, vtx().VTXtableGetInteger(table.Handle, 6, 0, &setId));
    EXPECT_EQ(1, setId);
}

TEST_F(VTXparse, GroupRowsFollowTheirSegmentsInOrder) {
    // The two messages carry the same observations with different delimiters, so one set of
    // expected values serves both.
    for (const std::string* message : {&Oru, &HashOru}) {
        VTXtestTable table;
        ASSERT_EQ(VTX_OK, table.parse(Engine, *message));
        const VTXhandle observations = VTXsubTable(table.Handle, 0, 0);
        ASSERT_EQ(3u, VTXcount(vtx().VTXtableCountOfColumn, observations));
        const double values[] = {5.5, 140, 4.1};
        for (uint32_t row = 0; row < 3; ++row) {
            int32_t setId = 0;
            double value = 0;
            EXPECT_EQ(VTX_OK, vtx().VTXtableGetInteger(observations, 0, row, &setId));
            EXPECT_EQ(VTX_OK, vtx().VTXtableGetDouble(observations, 1, row, &value));
            // Rows count from 0 but the set ids in the messages from 1.
            EXPECT_EQ(int32_t(row + 1), setId);
            EXPECT_EQ(values[row], value);
        }
    }
    // The note is checked with Oru alone, as HashOru gives no row in the second sub-table.
    VTXtestTable table;
    ASSERT_EQ(VTX_OK, table.parse(Engine, Oru));
    EXPECT_EQ("fasting", VTXtext(VTXsubTable(table.Handle, 0, 1), 0, 0));
}

TEST_F(VTXparse, EachKindOfCellTakesItsValueFromTheFieldText) {
    struct Case {
        const char* Field;
        // The leading whole number, held to the limits of int32_t: "20080122164225" gives
        // 2147483647. The lowest value is written as -2147483647 - 1 because 2147483648 does not
        // fit an int.
        int32_t Integer;
        // The longest leading number, exponent included: "-7.5e1x" gives -75, while the integer
        // stops at the point and gives -7.
        double Double;
        // Days since 30 December 1899, with the time as a fraction, or 0 for text that is no valid
        // date, such as 30 February. For 29 December 1899 at 06:00 the day is -1 and the quarter
        // day is added to its size: -1.25, not -0.75.
        double Date;
    };
    // 39469 is the day and 60145 of 86400 seconds is the time, about 0.696 of a day.
    const double sent = 39469.0 + (16 * 3600 + 42 * 60 + 25) / 86400.0;
    const Case cases[] = {
        // The example of the README: 22 January 2008 16:42:25.
        {"20080122164225", 2147483647, 20080122164225.0, sent},
        {"", 0, 0, 0},
        {"42abc", 42, 42, 0},
        {"-7.5e1x", -7, -75, 0},
        {"+3", 3, 3, 0},
        {"  12", 12, 12, 0},
        {"-99999999999", -2147483647 - 1, -99999999999.0, 0},
        {"nan", 0, 0, 0},
        {".5", 0, 0.5, 0},
        {"2008", 2008, 2008, 39448},
        {"200801221642", 2147483647, 200801221642.0, 39469.0 + (16 * 60 + 42) / 1440.0},
        // Fractions of a second count; a time zone does not.
        {"20080122164225.5+0100", 2147483647, 20080122164225.5, sent + 0.5 / 86400},
        {"20080230", 20080230, 20080230, 0},
        {"20081301", 20081301, 20081301, 0},
        {"20080122246000", 2147483647, 20080122246000.0, 0},
        // Before 30 December 1899 the fraction still counts forward.
        {"18991229060000", 2147483647, 18991229060000.0, -1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        VTXtestTable table;
        // Seven separators after the encoding characters put ZCL into MSH-9. The one field of the
        // ZCL segment then fills four columns: text, integer, double and date.
        ASSERT_EQ(VTX_OK, table.parse(Engine, std::string("MSH|^~\\&|||||||ZCL\rZCL|") + c.Field + "\r"));
        EXPECT_EQ(c.Field, VTXtext(table.Handle, 0, 0));
        int32_t integer = 0;
        double number = 0, date = 0;
        VTXhandle dateTime = 0;
        EXPECT_EQ(VTX_OK, vtx().VTXtableGetInteger(table.Handle, 1, 0, &integer));
        EXPECT_EQ(VTX_OK, vtx().VTXtableGetDouble(table.Handle, 2, 0, &number));
        ASSERT_EQ(VTX_OK, vtx().VTXtableGetDateTime(table.Handle, 3, 0, &dateTime));
        // The reference taken here is the only one the test gives back, after its last use of the
        // handle.
        EXPECT_EQ(VTX_OK, vtx().VTXdateTimeAddRef(dateTime));
        EXPECT_EQ(VTX_OK, vtx().VTXdateTimeGetDATE(dateTime, &date));
        EXPECT_EQ(VTX_OK, vtx().VTXdateTimeRelease(dateTime));
        EXPECT_EQ(c.Integer, integer);
        EXPECT_DOUBLE_EQ(c.Double, number);
        // Fractions of a day are not exact in binary. The tolerance is under a tenth of a
        // millisecond, so the half second in one case still counts.
        EXPECT_NEAR(c.Date, date, 1e-9);
    }
}

TEST_F(VTXparse, CellsAreReadOnlyByTheirTypeAndInsideTheTable) {
    VTXtestTable table;
    ASSERT_EQ(VTX_OK, table.parse(Engine, "MSH|^~\\&|||||||ZCL\rZCL|5\r"));
    const char* text = nullptr;
    int32_t integer = 0;
    double number = 0;
    VTXhandle handle = 0;
    uint32_t type = 0;
    // The columns are text, integer, double and date, and each is read here with a function for
    // another type.
    EXPECT_EQ(VTX_ERROR_TYPE, vtx().VTXtableGetStringA(table.Handle, 1, 0, &text));
    EXPECT_EQ(VTX_ERROR_TYPE, vtx().VTXtableGetInteger(table.Handle, 0, 0, &integer));
    EXPECT_EQ(VTX_ERROR_TYPE, vtx().VTXtableGetDouble(table.Handle, 3, 0, &number));
    EXPECT_EQ(VTX_ERROR_TYPE, vtx().VTXtableGetDateTime(table.Handle, 2, 0, &handle));
    // The table has one row and columns 0 to 3, so row 1 and column 4 are the first positions
    // outside it.
    EXPECT_EQ(VTX_ERROR_RANGE, vtx().VTXtableGetStringA(table.Handle, 0, 1, &text));
    EXPECT_EQ(VTX_ERROR_RANGE, vtx().VTXtableGetStringA(table.Handle, 4, 0, &text));
    EXPECT_EQ(VTX_ERROR_RANGE, vtx().VTXtableColumnType(table.Handle, 4, &type));
    EXPECT_EQ(VTX_ERROR_RANGE, vtx().VTXtableSubTable(table.Handle, 0, 0, &handle));
    EXPECT_EQ(VTX_ERROR_ARGUMENT, vtx().VTXtableGetStringA(table.Handle, 0, 0, nullptr));
    EXPECT_EQ(nullptr, text); // failures leave the out argument alone
}

TEST_F(VTXparse, AFailedParseKeepsTheTablesContents) {
    VTXtestTable table;
    ASSERT_EQ(VTX_OK, table.parse(Engine, Ack));
    // The table already holds the Ack, so its index and cells must survive this failure; a new
    // table would have stayed empty.
    EXPECT_EQ(VTX_ERROR_NO_MATCH, table.parse(Engine, Nack));
    EXPECT_EQ(2u, table.Index);
    EXPECT_EQ("MSG1", VTXtext(table.Handle, 1, 0));
}

TEST_F(VTXparse, TheAckIndexIsThatOfTheAckSection) {
    uint32_t index = 99;
    EXPECT_EQ(VTX_OK, vtx().VTXengineGetAckMessageIndex(Engine.Handle, &index));
    EXPECT_EQ(2u, index);

    VTXtestEngine noAck(VTXtestLibrary::fixture("noack.qsd"));
    // Set again so that the check below can tell an untouched argument from a written one.
    index = 99;
    EXPECT_EQ(VTX_ERROR_NO_ACK, vtx().VTXengineGetAckMessageIndex(noAck.Handle, &index));
    EXPECT_EQ(99u, index);
}

TEST_F(VTXparse, AnEngineWithoutDefinitionOrWithoutArgumentsFails) {
    VTXtestEngine empty;
    VTXtestTable table;
    uint32_t index = 0;
    EXPECT_EQ(VTX_ERROR_NOT_LOADED, table.parse(empty, Adt));
    EXPECT_EQ(VTX_ERROR_NOT_LOADED, vtx().VTXengineGetAckMessageIndex(empty.Handle, &index));
    EXPECT_EQ("error 5", empty.generate(Adt));
    // In each of these calls a single argument is null and the others are valid, so the error can
    // come only from that one.
    EXPECT_EQ(VTX_ERROR_ARGUMENT, vtx().VTXengineParseMessageA(Engine.Handle, nullptr, &index, table.Handle));
    EXPECT_EQ(VTX_ERROR_ARGUMENT,
              vtx().VTXengineParseMessageA(Engine.Handle, Adt.c_str(), nullptr, table.Handle));
    EXPECT_EQ(VTX_ERROR_ARGUMENT, vtx().VTXengineGetAckMessageIndex(Engine.Handle, nullptr));
    EXPECT_EQ(VTX_ERROR_ARGUMENT, vtx().VTXengineLoad(Engine.Handle, nullptr));
}
