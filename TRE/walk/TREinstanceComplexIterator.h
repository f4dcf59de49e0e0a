// TREinstanceComplexIterator.h - walks the members of a record in member order.
//
//   TREinstanceComplexIterator members(record);
//   while (members.next()) {
//       stream << members.memberName() << "=" << ...members.member()...;
//   }
//
// A small value object: it keeps the record (not owned) and the index of the next member.
// The record's slots are made from its type on the first next when it has none.
#pragma once

#include <cstdint>

class TREinstance;
class TREinstanceComplex;

class TREinstanceComplexIterator {
public:
    /// Before the first member.
    explicit TREinstanceComplexIterator(const TREinstanceComplex& instance);

    /// Moves to the next member; false once past the last one. A record of n members gives n
    /// true results.
    bool next();
    /// The current member's name in the record's type ("" for a member without one).
    const char* memberName() const;
    /// The current member's child: the nested record or vector it holds, else the value.
    /// Failed precondition "Index < m_Size" when there is no current member.
    const TREinstance& member() const;

private:
    /// One past the current member: 0 before the first next.
    uint32_t Index = 0;
    const TREinstanceComplex* pInstance;
};
