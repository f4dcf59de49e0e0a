// TSLsampleConfiguration.cpp - a small record tree shaped like the service's configuration.
#include "TSLsampleConfiguration.h"

#include "FILfileWatcher.h"
#include "TREtypeComplex.h"
#include "TSLtemplateCache.h"

namespace TSLsampleClient {
// Defines the sample record classes and the fixture that fills them, writes template files and
// renders them. The constructor prepares the types and the data; after that, the helpers reach
// records by member name through Data. A template travels from write() to a file, from there
// through the shared template cache, and is then rendered on the same data.
TRE_RECORD_DEFINE(ClientRecord, "Client", false, ClientRecord_FIELDS)
}
namespace TSLsampleSecureClient {
TRE_RECORD_DEFINE(SecureClientRecord, "SecureClient", false, SecureClientRecord_FIELDS)
}
namespace TSLsampleServer {
TRE_RECORD_DEFINE(ServerRecord, "Server", false, ServerRecord_FIELDS)
}
namespace TSLsampleClientList {
TRE_RECORD_DEFINE(ClientListRecord, "ClientList", false, ClientListRecord_FIELDS)
}
namespace TSLsampleServerList {
TRE_RECORD_DEFINE(ServerListRecord, "ServerList", false, ServerListRecord_FIELDS)
}
namespace TSLsampleConfigurationRecord {
TRE_RECORD_DEFINE(ConfigurationRecord, "Configuration", false, ConfigurationRecord_FIELDS)
}

namespace {

TREinstanceVector& listOf(TREinstanceComplex& data, const char* list, const char* member) {
    // Two steps, for example the ClientList record and then its Client vector. The casts are
    // unchecked, so the names must fit that shape.
    auto& record = static_cast<TREinstanceComplex&>(data.member(list));
    return static_cast<TREinstanceVector&>(record.member(member));
}

} // namespace

TSLsampleConfiguration::TSLsampleConfiguration() {
    registerTestElements();
    // No field of the configuration refers to this derived record, so its type is initialised
    // separately; addClient uses it for secure clients.
    TSLsampleSecureClient::SecureClientRecord::sInitializeType();
    Configuration.initialize(Data.instance());
}

// The cache is static and would carry templates into the next test. The body runs before the
// members are destroyed, so the cache is emptied while Dir still exists.
TSLsampleConfiguration::~TSLsampleConfiguration() { TSLtemplateCache::clear(); }

TREinstanceComplex& TSLsampleConfiguration::addClient(const char* name, short port, const char* description,
                                                      bool secure) {
    auto& client = static_cast<TREinstanceComplex&>(clients().push_back());
    if (secure) {
        // The type is changed before any member is set, so the values go into the record in its
        // final type.
        client.setType(TSLsampleSecureClient::SecureClientRecord::type());
    }
    setValue(client, "Name", TREvariant(name));
    setValue(client, "HostPort", TREvariant(port));
    setValue(client, "Description", TREvariant(description));
    return client;
}

TREinstanceComplex& TSLsampleConfiguration::addServer(const char* name) {
    auto& server =
        static_cast<TREinstanceComplex&>(listOf(Data.instance(), "ServerList", "Server").push_back());
    setValue(server, "Name", TREvariant(name));
    return server;
}

TREinstanceVector& TSLsampleConfiguration::clients() {
    return listOf(Data.instance(), "ClientList", "Client");
}

void TSLsampleConfiguration::setValue(TREinstanceComplex& record, const char* member,
                                      const TREvariant& value) {
    // The cast is unchecked: member must name a simple value such as Name, not a list or a record.
    static_cast<TREinstanceSimple&>(record.member(member)).value() = value;
}

std::string TSLsampleConfiguration::write(const std::string& name, const std::string& text) {
    const std::string path = Dir.writeFile(name, text);
    // A new write time every time: the cache sees each change, however fast it comes.
    EXPECT_EQ(0, setWriteTime(path, 1600000000 + ++Tick));
    // Has to follow the setting of the write time, so that the check meets the new time and not
    // the one before it.
    FILfileWatcher::checkNow();
    return path;
}

std::string TSLsampleConfiguration::render(const std::string& name, bool withHandler) {
    // The shared pointer keeps the template alive during rendering, whatever the cache does with
    // its own entry.
    std::shared_ptr<TSLdocumentRoot> root = TSLtemplateCache::get((Dir / name).c_str());
    // Left empty unless reports are wanted; errors then leave as exceptions, which renderError
    // depends on.
    TSLerrorHandler handler;
    if (withHandler) {
        handler = [this](const COLerror& error, TREinstance&) {
            Reports.push_back({error.Description(), error.file().c_str(), error.line()});
        };
    }
    return renderTemplate(*root, Data.instance(), handler);
}

COLerror TSLsampleConfiguration::renderError(const std::string& name) {
    try {
        render(name);
    } catch (const COLerror& error) {
        return error;
    }
    // Records the failure without leaving the function, which still has to return a value.
    ADD_FAILURE() << "rendered without error: " << name;
    return COLerror("", 0);
}
