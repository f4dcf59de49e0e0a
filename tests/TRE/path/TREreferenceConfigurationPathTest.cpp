// TREreferenceConfigurationPathTest.cpp - template paths bound on a tree shaped like the service's
// configuration: a client list of clients with a name and a port.
#include "TREinstanceVector.h"
#include "TREreference.h"
#include "TREtestSupport.h"

#include "COLtestSupport.h"

// Each record class sits in a namespace of its own: a source file defines one per namespace.
namespace TREsampleConfigurationClient {
// The capitalized name in each FIELD entry is the one that member() and the paths use.
#define ClientRecord_FIELDS(FIELD)                                                                           \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(unsigned short, HostPort, hostPort)
class ClientRecord : public TREcppClass {
    TRE_RECORD(ClientRecord, TREcppClass, ClientRecord_FIELDS)
};
TRE_RECORD_DEFINE(ClientRecord, "Client", false, ClientRecord_FIELDS)
} // namespace TREsampleConfigurationClient

namespace TREsampleConfigurationClientList {
using TREsampleConfigurationClient::ClientRecord;
// The list record holds its clients in a vector member called Client. A path therefore needs two
// steps, "ClientList/Client", to reach the vector, and an index or a filter to reach one client in
// it.
#define ClientListRecord_FIELDS(FIELD) FIELD(TREcppMemberVector<ClientRecord>, Client, clients)
class ClientListRecord : public TREcppClass {
    TRE_RECORD(ClientListRecord, TREcppClass, ClientListRecord_FIELDS)
};
TRE_RECORD_DEFINE(ClientListRecord, "ClientList", false, ClientListRecord_FIELDS)
} // namespace TREsampleConfigurationClientList

namespace TREsampleConfiguration {
using TREsampleConfigurationClientList::ClientListRecord;
// This is the record that paths start from, so "ClientList" is the first step of each text below.
#define ConfigurationRecord_FIELDS(FIELD) FIELD(ClientListRecord, ClientList, clientList)
class ConfigurationRecord : public TREcppClass {
    TRE_RECORD(ConfigurationRecord, TREcppClass, ConfigurationRecord_FIELDS)
};
TRE_RECORD_DEFINE(ConfigurationRecord, "Configuration", false, ConfigurationRecord_FIELDS)
} // namespace TREsampleConfiguration

namespace {

/// Clients "A" on port 2100 and "B" on port 2200.
class TREreferenceConfigurationPath : public TREfreshRegistry {
protected:
    // Configuration is initialized on Data's instance before the loop, because clients() finds the
    // list through the members of that instance.
    TREreferenceConfigurationPath() {
        TREreference::sInitializeType();
        Configuration.initialize(Data.instance());
        Path.initialize(PathRoot.instance());
        const struct {
            const char* Name;
            // The port is a short so that the variant made from it is a smallInteger, the type in
            // which the test reads it back.
            short Port;
        } entries[] = {{"A", 2100}, {"B", 2200}};
        for (const auto& entry : entries) {
            // The new client is filled through the reference that push_back returns, and that
            // reference is not kept beyond this pass, in which nothing else is added to the
            // vector.
            auto& client = static_cast<TREinstanceComplex&>(clients().push_back());
            static_cast<TREinstanceSimple&>(client.member("Name")).value() = TREvariant(entry.Name);
            static_cast<TREinstanceSimple&>(client.member("HostPort")).value() = TREvariant(entry.Port);
        }
    }
    // The vector is looked up anew on each call. Both casts are unchecked and rely on the record
    // definitions above: ClientList is a record and its Client member is a vector.
    TREinstanceVector& clients() {
        auto& list = static_cast<TREinstanceComplex&>(Data.instance().member("ClientList"));
        return static_cast<TREinstanceVector&>(list.member("Client"));
    }
    // The position counts from 0, so memberOf(0, "Name") is what "ClientList/Client[1]/Name"
    // reaches.
    TREinstance& memberOf(uint32_t position, const char* name) {
        return static_cast<TREinstanceComplex&>(clients()[position]).member(name);
    }
    // Null means that the path found nothing; a path that cannot be bound at all throws instead.
    TREinstance* bound(const char* text) {
        Path.fromXPath(text);
        return Path.bindWithVariables(Data.instance(), &Variables, nullptr, 0);
    }

    // Destruction runs upwards from the last member, so Configuration and Path go before the root
    // instances that they were initialized on.
    TRErootInstance Data;
    TREsampleConfiguration::ConfigurationRecord Configuration;
    TRErootInstance PathRoot;
    TREreference Path;
    TREvariableTable Variables;
};

// The filter compares the name of each client in turn: 'B' fails on the first and holds on the
// second, so HostPort is taken from position 1 and reads 2200.
TEST_F(TREreferenceConfigurationPath, TemplatePathsReachClientsByPositionAndByName) {
    EXPECT_EQ(&memberOf(0, "Name"), bound("ClientList/Client[1]/Name"));
    TREinstance* pPort = bound("ClientList/Client[Name='B']/HostPort");
    // The test must stop here if the path gave null or another instance, because the next line
    // reads through the pointer.
    ASSERT_EQ(&memberOf(1, "HostPort"), pPort);
    EXPECT_EQ(2200, static_cast<TREinstanceSimple*>(pPort)->value().smallInteger());
    // When no client passes the filter, the path ends there with null, and the HostPort step after
    // it causes no error.
    EXPECT_EQ(nullptr, bound("ClientList/Client[Name='C']/HostPort"));
    // The member step meets the list of clients, not a client.
    uint32_t code = 0;
    // Without an index or a filter the first client is not picked silently; the Name step is
    // applied to the vector and throws.
    EXPECT_EQ("Cannot bind to member Name on non-complex object.",
              errorOf([&] { bound("ClientList/Client/Name"); }, &code));
    EXPECT_EQ(0x80000500u, code);
}

} // namespace
