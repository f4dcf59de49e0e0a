/* VTXengine.h - the C interface of our HL7 engine library, "VTX_LIB3.dll".
 *
 * An engine is loaded with one definition file (".qsd", see README.md); it parses HL7 v2
 * messages into tables and generates their acknowledgements. Handles are 32-bit values from
 * one counter, never 0 and never handed out twice. Every function returns VTX_OK (0) on success
 * and one of the VTX_ERROR codes otherwise, and then leaves its out arguments unchanged; a
 * released or unknown handle is a failure, never a crash. Texts are NUL-terminated.
 *
 * Reference counts: a new engine, table or date-time starts at 0. AddRef raises the count,
 * Release lowers it and frees the object when it reaches 0; Release of an object whose count is
 * already 0 fails. A sub-table and a date-time are also held by their table, so they live on,
 * count 0 or not, until that table is freed or filled again.
 *
 * Every function may be called from any thread. A caller binding them at run time can take the
 * pointer type from these declarations: decltype(&VTXengineCreate).
 */
#ifndef VTXENGINE_H
#define VTXENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VTX_EXPORT __attribute__((visibility("default")))
#else
#define VTX_EXPORT
#endif

typedef uint32_t VTXhandle;
typedef uint32_t VTXresult;

enum {
    VTX_OK = 0,
    VTX_ERROR_HANDLE = 1,          /* unknown or released handle, or a handle of another kind */
    VTX_ERROR_ARGUMENT = 2,        /* a null pointer where a text or an out argument is needed */
    VTX_ERROR_FILE = 3,            /* the definition file is not a readable regular file */
    VTX_ERROR_DEFINITION = 4,      /* the definition file is malformed */
    VTX_ERROR_NOT_LOADED = 5,      /* the engine holds no definition */
    VTX_ERROR_NOT_HL7 = 6,         /* no "MSH" start, or delimiters missing or not distinct */
    VTX_ERROR_NO_MATCH = 7,        /* no message definition matches the message */
    VTX_ERROR_NO_ACK = 8,          /* the definition has no acknowledgement message */
    VTX_ERROR_NO_GENERATE = 9,     /* the definition has no [generate] section */
    VTX_ERROR_RANGE = 10,          /* row, column or sub-table index out of range */
    VTX_ERROR_TYPE = 11,           /* a cell read as another type than its column's */
    VTX_ERROR_NOT_REFERENCED = 12, /* Release without a reference to release */
    VTX_ERROR_RESOURCES = 13,      /* out of memory, or of handles */
    VTX_ERROR_INTERNAL = 14        /* anything else that went wrong inside the library */
};

/* Column types of a table. */
enum { VTX_TYPE_TEXT = 0, VTX_TYPE_INTEGER = 1, VTX_TYPE_DOUBLE = 2, VTX_TYPE_DATETIME = 4 };

/* A new engine without a definition. */
VTX_EXPORT VTXresult VTXengineCreate(VTXhandle* engine);
VTX_EXPORT VTXresult VTXengineAddRef(VTXhandle engine);
VTX_EXPORT VTXresult VTXengineRelease(VTXhandle engine);
/* Loads a definition file, replacing the engine's definition. On failure the engine holds none. */
VTX_EXPORT VTXresult VTXengineLoad(VTXhandle engine, const char* fileName);
/* Parses the message by the first matching message definition and fills the table with it: one
 * row of the definition's columns and, per group, one sub-table. The table keeps its old contents
 * when parsing fails. */
VTX_EXPORT VTXresult VTXengineParseMessageA(VTXhandle engine, const char* message, uint32_t* messageIndex,
                                            VTXhandle table);
/* The index of the definition's acknowledgement message. */
VTX_EXPORT VTXresult VTXengineGetAckMessageIndex(VTXhandle engine, uint32_t* messageIndex);
/* The acknowledgement of the message from the definition's [generate] section. The text stays
 * valid until the same thread's next call of this function on the same engine. */
VTX_EXPORT VTXresult VTXengineGenerateAckFromMessage(VTXhandle engine, const char* message, const char** ack);

/* A new table without rows, columns or sub-tables. */
VTX_EXPORT VTXresult VTXtableCreate(VTXhandle* table);
VTX_EXPORT VTXresult VTXtableAddRef(VTXhandle table);
VTX_EXPORT VTXresult VTXtableRelease(VTXhandle table);
/* The sub-table at (row, index); the same handle each time until the table is filled again. */
VTX_EXPORT VTXresult VTXtableSubTable(VTXhandle table, uint32_t row, uint32_t index, VTXhandle* subTable);
VTX_EXPORT VTXresult VTXtableCountOfColumn(VTXhandle table, uint32_t* count);
VTX_EXPORT VTXresult VTXtableCountOfRow(VTXhandle table, uint32_t* count);
/* Sub-tables in each row: 0 for a table of plain cells. */
VTX_EXPORT VTXresult VTXtableCountOfSubTable(VTXhandle table, uint32_t* count);
VTX_EXPORT VTXresult VTXtableColumnType(VTXhandle table, uint32_t column, uint32_t* type);
/* Cell readers; each fails with VTX_ERROR_TYPE on a column of another type. A text stays valid
 * until the table is freed or filled again. */
VTX_EXPORT VTXresult VTXtableGetStringA(VTXhandle table, uint32_t column, uint32_t row, const char** value);
VTX_EXPORT VTXresult VTXtableGetDouble(VTXhandle table, uint32_t column, uint32_t row, double* value);
VTX_EXPORT VTXresult VTXtableGetInteger(VTXhandle table, uint32_t column, uint32_t row, int32_t* value);
/* A date-time held by the table; the same handle each time until the table is filled again. */
VTX_EXPORT VTXresult VTXtableGetDateTime(VTXhandle table, uint32_t column, uint32_t row, VTXhandle* dateTime);

VTX_EXPORT VTXresult VTXdateTimeAddRef(VTXhandle dateTime);
VTX_EXPORT VTXresult VTXdateTimeRelease(VTXhandle dateTime);
/* The value as an OLE automation date: days since 30 December 1899, the time as the fraction. */
VTX_EXPORT VTXresult VTXdateTimeGetDATE(VTXhandle dateTime, double* value);

#ifdef __cplusplus
}
#endif

#endif
