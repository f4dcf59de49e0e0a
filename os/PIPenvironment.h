// PIPenvironment.h - the environment table of a child process and the block built from it.
//
// The table holds the child's variables sorted by name, each as its "name=value" text. A child
// given a table gets exactly these variables instead of the caller's environment. The block is
// the form process creation takes: each entry's text followed by a NUL byte, then two more NULs;
// it is built again only after the variables have changed.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class PIPenvironment {
public:
    /// An empty table.
    PIPenvironment();
    ~PIPenvironment();

    PIPenvironment(const PIPenvironment&) = delete;
    PIPenvironment& operator=(const PIPenvironment&) = delete;

    /// Sets the variable, replacing its value when the table has it. Failed precondition
    /// "Name.size() > 0" for an empty name, and "Name.find(\"=\", 0) == 0xFFFFFFFF" for a name
    /// that holds an equals sign (the child could not tell where the name ends).
    void set(const COLstring& Name, const COLstring& Value);
    /// Removes the variable; false when the table does not have it.
    bool remove(const COLstring& Name);
    /// The number of variables.
    uint32_t size() const;

    /// The block: every entry's text in order of the names, each followed by a NUL byte, and
    /// two NUL bytes after the last (so an empty table gives two NULs). Valid until the table
    /// changes or is destroyed.
    const char* block();
    /// The number of bytes of block(), NULs included.
    uint32_t blockSize();

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
