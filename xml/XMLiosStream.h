// XMLiosStream.h - writes XML text into a sink, escaping names and values as it goes.
//
//   XMLiosStream xml('.', &file, false);
//   xml << XMLstartTag << "Client";
//   xml.attribute("Name", name);
//   xml << XMLdata << text << XMLendTag << "Client" << XMLnewline << XMLflush;
//
// gives <Client Name="...">text</Client> and CR LF. The stream is in one of four states: start
// tag, end tag, element text (at first) and attribute value. Text written in a tag state is the
// tag's name: it goes through a tag filter (XMLiosTagFilter.h) into the pending tag, where
// attribute() also appends its attributes. Text written in the element-text state goes out at
// once through the data filter (XMLiosDataFilter.h), in the attribute-value state through the
// attribute filter (XMLiosAttributeDataFilter.h).
//
// Every manipulator first ends the text written so far (an unfinished UTF-8 sequence is written
// as references) and completes the pending tag: a name that begins with a digit gets "_" in its
// place, and the tag goes out as "<" + tag + ">" or "</" + tag + ">". Completing a tag in a text
// state fails with COLerror "Invalid State", code 0, and leaves the tag pending.
//
// A stream belongs to one thread at a time. Failures of the sink propagate unchanged.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <memory>

class XMLiosStreamPrivate;

class XMLiosStream {
public:
    /// Writes into out; the tag filter drops the excluded character. With ownsOut the stream
    /// deletes out when it is destroyed. Failed precondition "out != nullptr" without a sink.
    XMLiosStream(char excluded, COLsink* out, bool ownsOut);
    /// When the stream owns its sink: applies XMLflush, then deletes the sink. A failure of that
    /// flush is lost (a destructor cannot throw it): apply XMLflush first to see it.
    virtual ~XMLiosStream();

    XMLiosStream(const XMLiosStream&) = delete;
    XMLiosStream& operator=(const XMLiosStream&) = delete;

    /// Writes the bytes up to the zero byte as the state decides; null writes nothing.
    XMLiosStream& operator<<(const char* text);
    /// Writes every byte of the string as the state decides.
    XMLiosStream& operator<<(const COLstring& text);
    /// Calls the manipulator with the stream.
    XMLiosStream& operator<<(XMLiosStream& (*manipulator)(XMLiosStream&));

    /// Appends to the pending tag a blank, the name as it is, "=\"", the value escaped as an
    /// attribute value (its own blank rule) and "\"". A null value counts as empty.
    void attribute(const char* name, const char* value);

private:
    friend XMLiosStream& XMLstartTag(XMLiosStream& stream);
    friend XMLiosStream& XMLendTag(XMLiosStream& stream);
    friend XMLiosStream& XMLdata(XMLiosStream& stream);
    friend XMLiosStream& XMLattributeData(XMLiosStream& stream);
    friend XMLiosStream& XMLnewline(XMLiosStream& stream);
    friend XMLiosStream& XMLflush(XMLiosStream& stream);

    void write(const char* data, uint32_t count);

    std::unique_ptr<XMLiosStreamPrivate> pMember;
};

/// The next text is the name of a start tag.
XMLiosStream& XMLstartTag(XMLiosStream& stream);
/// The next text is the name of an end tag.
XMLiosStream& XMLendTag(XMLiosStream& stream);
/// The next text is element text.
XMLiosStream& XMLdata(XMLiosStream& stream);
/// The next text is an attribute value, written straight to the sink.
XMLiosStream& XMLattributeData(XMLiosStream& stream);
/// Writes CR LF; the next text is element text.
XMLiosStream& XMLnewline(XMLiosStream& stream);
/// Flushes the sink; the state stays.
XMLiosStream& XMLflush(XMLiosStream& stream);
