// COLerror.cpp - the one exception object of the system.
#include "COLerror.h"

#include "COLostream.h"
#include "COLrefHashTable.h"
#include "COLrefHashTableIterator.h"
#include "PLTerror.h"

#include <cstdio>

// Holds the state behind COLerror, and the helpers that build and throw one. Each error owns its
// Member, so copying an error duplicates the description, file, code, line and parameters instead
// of sharing them. Failed preconditions and postconditions go through throwCondition and carry
// file and line as fields, while system errors write the location into the description and take
// the system's number as their code. printOn writes the fields first and the parameters last.
struct COLerror::Member {
    COLstring Description;
    COLstring File;
    uint32_t Code = COL_ERROR_GENERAL;
    uint32_t Line = 0;
    COLrefHashTable<COLstring, COLstring> Parameters{10};

    Member() = default;
    // The default member initialisers run first, so the assignment works on a table that is
    // already constructed.
    Member(const Member& other) { *this = other; }
    /// Copies the parameters in the order they were added, so the copy prints and lists them
    /// in the same order.
    Member& operator=(const Member& other) {
        // Without this test, self-assignment would clear the very parameters it is about to copy.
        if (this == &other) {
            return *this;
        }
        Description = other.Description;
        File = other.File;
        Code = other.Code;
        Line = other.Line;
        Parameters.clear(Parameters.countOfBucket());
        for (uint32_t i = 0; i < other.Parameters.size(); ++i) {
            const COLstring& key = other.Parameters.key(i);
            // The key was just read from the same table, so the lookup result is dereferenced
            // without a null test.
            Parameters.setValue(key, *other.Parameters.findValue(key));
        }
        return *this;
    }
};

COLerror::COLerror(const COLstring& description, uint32_t line, const char* file, uint32_t code)
    : pMember(new Member) {
    pMember->Description = description;
    pMember->File = COLstring(file);
    pMember->Code = code;
    pMember->Line = line;
}

COLerror::COLerror(const COLstring& description, uint32_t code) : COLerror(description, 0, nullptr, code) {}

// The COLreference base is default-constructed, so the copy takes over nothing from the other
// error's base.
COLerror::COLerror(const COLerror& other) : COLreference(), pMember(new Member(*other.pMember)) {}

COLerror::COLerror(const COLerror& other, uint32_t code) : COLerror(other) { pMember->Code = code; }

// Defined here because unique_ptr needs the complete Member type to delete it.
COLerror::~COLerror() = default;

COLerror& COLerror::operator=(const COLerror& other) {
    if (this != &other) {
        *pMember = *other.pMember;
    }
    return *this;
}

uint32_t COLerror::Code() const { return pMember->Code; }

void COLerror::setCode(uint32_t code) { pMember->Code = code; }

// The pointer leads into the stored string, so it must not be kept past a change of the
// description or the end of the error.
const char* COLerror::Description() const { return pMember->Description.c_str(); }

void COLerror::setDescription(const COLstring& description) { pMember->Description = description; }

uint32_t COLerror::line() const { return pMember->Line; }

COLstring COLerror::file() const { return pMember->File; }

void COLerror::printOn(COLostream& stream) const {
    stream << "Error Code: 0x" << hex << pMember->Code << decimal << newline;
    stream << "Description: " << pMember->Description << newline;
    // An error without a file prints no line number either, even when Line is not 0.
    if (pMember->File.size() != 0) {
        stream << "Line: " << pMember->Line << newline;
        stream << "File: " << pMember->File << newline;
    }
    // Bucket by bucket, then in insertion order: the table's own order, which logs show.
    COLrefHashTableIterator<COLstring, COLstring> parameter(pMember->Parameters);
    while (parameter.moveNext()) {
        stream << parameter.key() << ": " << parameter.value() << newline;
    }
}

COLostream& operator<<(COLostream& stream, const COLerror& error) {
    error.printOn(stream);
    return stream;
}

namespace {

// Ten digits and the terminator are the longest result, so 16 bytes suffice. It shares its name
// with the stream manipulator used in printOn above.
COLstring decimal(uint32_t value) {
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, "%u", value);
    return COLstring(digits, 0, static_cast<uint32_t>(length));
}

// No blank is added after the prefix, which gives texts such as "Failed  precondition:status() ==
// valid".
[[noreturn]] void throwCondition(const char* prefix, const char* condition, uint32_t line, const char* file,
                                 uint32_t code) {
    COLstring description(prefix);
    description += condition;
    throw COLerror(description, line, file, code);
}

} // namespace

void COLerror::setParameter(const COLstring& key, const COLstring& value) {
    pMember->Parameters.setValue(key, value);
}

void COLerror::setParameter(const COLstring& key, uint32_t value) { setParameter(key, decimal(value)); }

COLstring& COLerror::parameter(const COLstring& key) { return pMember->Parameters[key]; }

uint32_t COLerror::CountOfParameter() const { return pMember->Parameters.size(); }

const COLstring& COLerror::key(uint32_t index) const { return pMember->Parameters.key(index); }

void COLthrowPrecondition(const char* condition, uint32_t line, const char* file) {
    throwCondition("Failed  precondition:", condition, line, file, COL_ERROR_GENERAL);
}

void COLthrowPostcondition(const char* condition, uint32_t line, const char* file) {
    throwCondition("Failed  postcondition:", condition, line, file, COL_ERROR_POSTCONDITION);
}

void COLthrowSystemError(const char* text, uint32_t line, const char* file) {
    // Read first: building the text must not disturb the number being reported.
    const uint32_t error = PLTlastError();
    COLstring description;
    if (text) {
        description += text;
    }
    if (line != 0xFFFFFFFF && file) {
        description += " on line ";
        description += decimal(line);
        description += " in ";
        description += file;
        description += " - ";
    }
    description += COLformatWin32Error(static_cast<long>(error));
    // The constructor without a file is used, so line() is 0 and file() is empty; the location can
    // be found in the description alone.
    throw COLerror(description, error);
}

COLstring COLformatWin32Error(long code) {
    const std::string text = PLTerrorText(static_cast<uint32_t>(code));
    return COLstring(text.c_str(), 0, static_cast<uint32_t>(text.size()));
}

COLstring COLstrerror(int errnoValue) { return COLstring(PLTerrnoText(errnoValue).c_str()); }
