// TREtype.h - the abstract base of every type of the object model.
//
// Every value, record and list has a type: a simple type per base type of values
// (TREtypeSimple) or a record type with members. A type answers its name, its class and whether
// instances of it pass their version lock on to their children.
#pragma once

/// The class of a type or of an instance. A type is never of class eVector: a member of two or
/// more occurrences is held in a vector instance of the member's type.
enum EClassType {
    eSimple = 0,  ///< a value
    eComplex = 8, ///< a record
    eVector = 9,  ///< a list of children
};

class TREtype {
public:
    virtual ~TREtype();

    /// Whether an instance of this type hands its version lock to the children created under
    /// it. False unless the type says otherwise.
    virtual bool isCascadeLock() const;
    /// The name the type is registered under; never null, never changes.
    virtual const char* name() const = 0;
    virtual EClassType classType() const = 0;

    /// The type registered under that name in the process-wide registry (TREnamespace).
    /// Throws "The following type is not registered: <name>" (code 0x80000500).
    static TREtype& getType(const char* name);
    /// The type registered under that name, or null.
    static TREtype* getType_(const char* name);
    /// Enters the type under its name; a name taken keeps its first type, silently.
    static void addType(TREtype& type);
    /// Registers the built-in step and expression types of the reference paths, once per
    /// process, under the type registry's lock (TREtypeLock). False when this call registered
    /// them, true when an earlier call had. A call from another thread while they are being
    /// registered waits: every caller finds them all once it returns. A call nested in the
    /// registration returns true at once; a failed registration is tried again by the next call.
    static bool ensureTypesInitialized();

protected:
    TREtype() = default;
    TREtype(const TREtype&) = delete;
    TREtype& operator=(const TREtype&) = delete;
};
