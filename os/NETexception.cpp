// NETexception.cpp - the error of every socket failure: a COLerror with the operation and the socket.
#include "NETexception.h"

#include "COLostream.h"
#include "NETfunctions.h"
#include "NETsocket.h"

namespace {

// "Socket: " and the socket's description, which ends with its own newline.
void describeSocket(COLostream& stream, NETsocket* socket) {
    stream << "Socket: ";
    socket->description(stream);
}

} // namespace

NETexception::NETexception() : COLerror(COLstring(), 0), Operation(0), Socket(nullptr) {}

// The base starts with an empty description because the text needs the final code, which exists
// only once the base is built.
NETexception::NETexception(NETsocket* socket, uint32_t operation, uint32_t code)
    // Read before anything else can change it.
    : COLerror(COLstring(), code == 0xFFFFFFFF ? NETlastError() : code), Operation(operation),
      Socket(socket) {
    COLstring description;
    {
        // The inner block destroys the stream before the string is read, so text it might still
        // hold is not missed.
        COLostream stream(description);
        // Code() is used rather than the parameter, which may still be the 0xFFFFFFFF marker
        // instead of the error it was replaced by.
        stream << "Failed " << operationWord(operation) << " operation." << ' '
               << COLformatWin32Error(static_cast<long>(Code()));
        if (socket) {
            describeSocket(stream, socket);
        }
    }
    setDescription(description);
}

// Here 0xFFFFFFFF is stored as it stands, with no lookup of the last error. Without a socket the
// text stays exactly as given, with no newline added.
NETexception::NETexception(NETsocket* socket, const COLstring& text, uint32_t code)
    : COLerror(text, code), Operation(0), Socket(socket) {
    if (socket) {
        COLstring description;
        {
            COLostream stream(description);
            stream << text << newline;
            describeSocket(stream, socket);
        }
        setDescription(description);
    }
}

// Only the pointer to the socket is copied, so a copy that outlives the socket must not use it.
NETexception::NETexception(const NETexception& other)
    : COLerror(other), Operation(other.Operation), Socket(other.Socket), Warning(other.Warning) {}

NETexception::~NETexception() = default;

NETexception& NETexception::operator=(const NETexception& other) {
    COLerror::operator=(other);
    Operation = other.Operation;
    Socket = other.Socket;
    Warning = other.Warning;
    return *this;
}

COLerror& NETexception::operator=(const COLerror& other) {
    if (const auto* exception = dynamic_cast<const NETexception*>(&other)) {
        // The argument's static type picks the NETexception overload, so this does not call
        // itself.
        return *this = *exception;
    }
    // The qualified name is needed: a plain assignment would come back to this function without
    // end.
    COLerror::operator=(other);
    // Left alone, these would still describe the error held before.
    Operation = 0;
    Socket = nullptr;
    Warning = false;
    return *this;
}

// Going through the copy constructor keeps the operation, socket and warning flag.
COLerror* NETexception::clone() const { return new NETexception(*this); }

void NETexception::printOn(COLostream& stream) const {
    stream << "Socket error: " << decimal << Code() << newline;
    stream << "Description: " << Description() << newline;
}

uint32_t NETexception::operation() const { return Operation; }

NETsocket* NETexception::socket() const { return Socket; }

bool NETexception::isWarning() const { return Warning; }

void NETexception::setWarning(bool warning) { Warning = warning; }

const char* NETexception::operationWord(uint32_t operation) {
    switch (operation) {
    case Read:
        return "read";
    case Write:
        return "write";
    case Accept:
        return "accept";
    case Select:
        return "select";
    case Create:
        return "create";
    case NameLookup:
        return "name lookup";
    case Shutdown:
        return "shutdown";
    case Bind:
        return "bind";
    case Listen:
        return "listen";
    case Connect:
        return "connect";
    case Close:
        return "close";
    // Also reached by 0, the operation of errors built from a text.
    default:
        return "unknown";
    }
}
