// TSLsampleConfiguration.h - a small record tree shaped like the service's configuration, and
// template files rendered on it, for the TSL tests.
//
//   Configuration
//      ClientList: Client (Name, HostPort, Description), any number; a SecureClient derives
//                  from Client
//      ServerList: Server (Name), any number
#pragma once

#include "COLostream.h"
#include "TREcppRecord.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TSLdocumentRoot.h"
#include "TSLtemplateCache.h"
#include "TSLtestSupport.h"
#include "TestTempDir.h"

#include <string>
#include <vector>

// Each record class sits in a namespace of its own: a source file defines one per namespace.
namespace TSLsampleClient {
#define ClientRecord_FIELDS(FIELD)                                                                           \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(unsigned short, HostPort, hostPort)                                                                \
    FIELD(COLstring, Description, description)
class ClientRecord : public TREcppClass {
    TRE_RECORD(ClientRecord, TREcppClass, ClientRecord_FIELDS)
};
} // namespace TSLsampleClient

namespace TSLsampleSecureClient {
#define SecureClientRecord_FIELDS(FIELD)
class SecureClientRecord : public TSLsampleClient::ClientRecord {
    TRE_RECORD(SecureClientRecord, TSLsampleClient::ClientRecord, SecureClientRecord_FIELDS)
};
} // namespace TSLsampleSecureClient

namespace TSLsampleServer {
#define ServerRecord_FIELDS(FIELD) FIELD(COLstring, Name, name)
class ServerRecord : public TREcppClass {
    TRE_RECORD(ServerRecord, TREcppClass, ServerRecord_FIELDS)
};
} // namespace TSLsampleServer

namespace TSLsampleClientList {
#define ClientListRecord_FIELDS(FIELD)                                                                       \
    FIELD(TREcppMemberVector<TSLsampleClient::ClientRecord>, Client, clients)
class ClientListRecord : public TREcppClass {
    TRE_RECORD(ClientListRecord, TREcppClass, ClientListRecord_FIELDS)
};
} // namespace TSLsampleClientList

namespace TSLsampleServerList {
#define ServerListRecord_FIELDS(FIELD)                                                                       \
    FIELD(TREcppMemberVector<TSLsampleServer::ServerRecord>, Server, servers)
class ServerListRecord : public TREcppClass {
    TRE_RECORD(ServerListRecord, TREcppClass, ServerListRecord_FIELDS)
};
} // namespace TSLsampleServerList

namespace TSLsampleConfigurationRecord {
#define ConfigurationRecord_FIELDS(FIELD)                                                                    \
    FIELD(TSLsampleClientList::ClientListRecord, ClientList, clientList)                                     \
    FIELD(TSLsampleServerList::ServerListRecord, ServerList, serverList)
class ConfigurationRecord : public TREcppClass {
    TRE_RECORD(ConfigurationRecord, TREcppClass, ConfigurationRecord_FIELDS)
};
} // namespace TSLsampleConfigurationRecord

/// A configuration with clients and servers, template files in a temporary directory, and
/// renderings of those files through the template cache.
class TSLsampleConfiguration : public testing::Test {
protected:
    TSLsampleConfiguration();
    ~TSLsampleConfiguration() override;

    /// Appends a client (a SecureClient when secure is set) and returns its record.
    TREinstanceComplex& addClient(const char* name, short port, const char* description = "",
                                  bool secure = false);
    /// Appends a server.
    TREinstanceComplex& addServer(const char* name);
    /// The list of clients.
    TREinstanceVector& clients();
    /// Sets a simple member of a record.
    static void setValue(TREinstanceComplex& record, const char* member, const TREvariant& value);

    /// Writes the template file below the directory, each time with a new write time; returns
    /// its full path.
    std::string write(const std::string& name, const std::string& text);
    /// Renders the file through the cache on the configuration. Errors pass on; with a
    /// handler, its reports are collected in Reports.
    std::string render(const std::string& name, bool withHandler = false);
    /// The error that rendering the file throws; fails the test when there is none.
    COLerror renderError(const std::string& name);

    TestTempDir Dir;
    TRErootInstance Data;
    TSLsampleConfigurationRecord::ConfigurationRecord Configuration;
    /// The errors a handler received: the description and the file and line it names.
    struct Report {
        std::string Description;
        std::string File;
        uint32_t Line;
    };
    std::vector<Report> Reports;

private:
    long Tick = 0;
};
