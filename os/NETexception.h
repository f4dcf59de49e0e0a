// NETexception.h - the error of every socket failure: a COLerror with the operation and the socket.
//
//   throw NETexception(&connection, NETexception::Connect, 10061);
//
// builds the description "Failed connect operation. " followed by the system's text for 10061
// (which ends with CR LF) and "Socket: " with the socket's own one-line description. Errors that
// the network thread meets are routed as NETexception objects to the socket they name, or to the
// installed NETexceptionHandler when they name none.
#pragma once

#include "COLerror.h"
#include "COLstring.h"

#include <cstdint>

class COLostream;
class NETsocket;

class NETexception : public COLerror {
public:
    /// What failed. The first five are the network events of the same numbers, so that an error
    /// reported with an event becomes an exception of that event's operation.
    enum EOperation : uint32_t {
        Read = 1,        ///< "read"
        Write = 2,       ///< "write"
        Accept = 8,      ///< "accept"
        Select = 9,      ///< "select"
        Create = 10,     ///< "create"
        NameLookup = 11, ///< "name lookup"
        Shutdown = 12,   ///< "shutdown"
        Bind = 13,       ///< "bind"
        Listen = 14,     ///< "listen"
        Connect = 16,    ///< "connect"
        Close = 32,      ///< "close"
    };

    /// No description, code 0, operation 0, no socket.
    NETexception();
    /// "Failed ", the operation's word (operationWord), " operation.", a blank, the system's text
    /// for the code and, when a socket is given, "Socket: " and its description. A code of
    /// 0xFFFFFFFF stands for the calling thread's last socket error, which is read first and
    /// becomes the code.
    NETexception(NETsocket* socket, uint32_t operation, uint32_t code);
    /// The text as description, followed, when a socket is given, by a newline, "Socket: " and the
    /// socket's description. Operation 0.
    NETexception(NETsocket* socket, const COLstring& text, uint32_t code);
    /// Copies the description, the code, the operation and the socket.
    NETexception(const NETexception& other);
    ~NETexception() override;

    /// Copies the description, the code, the operation and the socket.
    NETexception& operator=(const NETexception& other);
    /// As the copy above when other is a NETexception; from any other COLerror, its fields with
    /// operation 0 and no socket.
    COLerror& operator=(const COLerror& other) override;

    /// A copy on the heap, owned by the caller.
    virtual COLerror* clone() const;

    /// Writes "Socket error: ", the code in decimal and a newline, then "Description: ", the
    /// description and a newline.
    void printOn(COLostream& stream) const override;

    /// The operation that failed; 0 for an error built from a text.
    uint32_t operation() const;
    /// The socket concerned, or null; not owned.
    NETsocket* socket() const;
    /// Whether the error is a warning: the socket stays open (a listener that cannot accept for
    /// want of descriptors or memory, for one, pauses and tries again). False unless set.
    bool isWarning() const;
    void setWarning(bool warning);

    /// The word of an operation: "read", "write", "accept", "select", "create", "name lookup",
    /// "shutdown", "bind", "listen", "connect", "close"; "unknown" for any other number.
    static const char* operationWord(uint32_t operation);

private:
    uint32_t Operation;
    NETsocket* Socket;
    bool Warning = false;
};
