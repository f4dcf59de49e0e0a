// TREreferenceSample.cpp - the client data the path tests bind on.
#include "TREreferenceSample.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"

namespace {

// Neither cast is checked: the record must be complex and the named member must be a simple value.
TREinstanceSimple& simple(TREinstance& record, const char* name) {
    return static_cast<TREinstanceSimple&>(static_cast<TREinstanceComplex&>(record).member(name));
}

} // namespace

void fillReferenceSample(TREinstanceComplex& client) {
    simple(client, "Name").value() = TREvariant("LAB");
    simple(client.member("Peer"), "Host").value() = TREvariant("h1");
    auto& routes = static_cast<TREinstanceVector&>(client.member("Routes"));
    for (const char* host : {"a", "b", "c"}) {
        // push_back() returns the route it has just added, so each host lands in its own route, in
        // the order a, b, c.
        simple(routes.push_back(), "Host").value() = TREvariant(host);
    }
}
