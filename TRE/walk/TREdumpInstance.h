// TREdumpInstance.h - an instance tree as indented, XML-like text for people to read.
//
//   COLstring text;
//   COLostream stream(text);
//   stream << root.instance();
//
//   <Client Name="a" Port="1" TRE:ObjectId=4>
//      <Server Host="lab"/>
//      <Routes Host="x"/>
//      <Routes Host="y"/>
//   </Client>
//
// A record is an element named by its member (its type at the top) with its values as
// attributes, its identity and, when its type derives from another, " TRE:PolyMorphicType=" and
// the type's name; nested records and the elements of vectors follow three blanks further in.
// A vector writes nothing of its own; a value on its own is written between tags named by its
// member or its kind ("<integer>5</integer>"). This is not the XML form: nothing is escaped,
// so whoever puts the dump into markup escapes it.
#pragma once

#include "COLstring.h"

class COLostream;
class TREinstance;

/// Writes the dump of the instance with no element name and no indent.
COLostream& operator<<(COLostream& stream, const TREinstance& instance);

/// Writes the instance, and everything below it, as the element name (null: the record's type
/// or the value's kind) at that indent. An instance of no known class fails the precondition
/// "Instance.classType() == eSimple"; errors of the values and the stream pass on, and what
/// was written stays written.
void TREdumpInstance(COLostream& stream, const TREinstance& instance, const char* name, COLstring indent);
