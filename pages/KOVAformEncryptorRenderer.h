// KOVAformEncryptorRenderer.h - the form that adds, changes and deletes the LLP servers
// ("Encryptors").
//
//   <?data="kova://editEncryptor" renderer="KOVAformEncryptorRenderer" rendererInfo="encryptorForm.tsl"?>
//
// Before the dispatch of KOVAformRenderer, render publishes the sender configuration as the path
// global "KOVArouteList": a copy taken under the configuration lock that holds LdapKeyRetrieval
// and the routes (and nothing secret), for the template's choice of "Route".
//
// Posted fields: "Name", "Port", "Route", "Encryption" and "Signature" (ticked: "true"),
// "PublicKeyLdapAddress", "PublicKeyLdapBaseDN", "PublicKeyLdapDN", "CertificateURL",
// "UseQsdFile" ("AckEngineQsd" or any other value for an AckEngineNoQsd) and "GenerationQsdFile".
// The checks, in order: the unique name, Name required, Port from 1 to 65535 and used by no
// other LLP server, neither the configuration interface nor KOVA MS's receiver (KOVAportCheck),
// and, when it is not the server's current port, one that can be listened on now, Route naming a
// sender route, with Encryption the three LDAP fields (LdapKeyRetrieval set) or the certificate
// URL, with "AckEngineQsd" a generation file that the engine would load (checkQsdFile: "The file
// cannot be found.", or "The file is larger than 1 MiB."); no field may hold a control byte.
//
// Records are read and changed and Configuration.xml saved under KOVAconfigurationLock(), which
// is never held while a server stops or starts. A change stops the server first, so that no
// Message Thread is inside the engine that reading the fields replaces; it starts the server
// again even when the save failed, whose error then passes on. An index past the list is
// refused by the list or the server manager before anything changes.
#pragma once

#include "KOVAformRenderer.h"

class Server;

class KOVAformEncryptorRenderer : public KOVAformRenderer {
public:
    /// The name the renderer is registered under.
    static constexpr const char* Name = "KOVAformEncryptorRenderer";
    /// The path global of the sender configuration.
    static constexpr const char* RouteListGlobal = "KOVArouteList";
    /// The message of an add form asked for while there is no sender route.
    static const char* const NoRouteText;

    /// Nothing published yet.
    KOVAformEncryptorRenderer();
    /// The published copy goes; the global then finds nothing.
    ~KOVAformEncryptorRenderer() override;

    /// Publishes "KOVArouteList", then runs the form's dispatch.
    void render(COLostream& output) override;

    /// NoRouteText while the sender configuration has no route.
    void prepareAdd() override;
    /// The unique name among all servers, then the field checks.
    void readAndCheckAdd() override;
    /// Fails the list's precondition for an index past the servers; then the unique name among
    /// the other servers and the field checks.
    void readAndCheckModify(uint32_t index) override;
    /// A new server and listener, the fields read into it, the file saved, the listener started.
    void addEntry() override;
    /// Stops the server, reads the fields into it, saves, starts it again (see above).
    void modifyEntry(uint32_t index) override;
    /// Stops and removes the server and its listener, then saves.
    void deleteEntry(uint32_t index) override;
    /// The Name of the server at the index.
    std::optional<COLstring> entryName(uint32_t index) override;
    /// "dashboard.html?tabMode=0".
    COLstring returnUrl() override;

    /// A new form; the registry's creator.
    static TEMrenderer* create();

private:
    /// The field checks, after the unique name; index is the server changed (NoServer for an
    /// add).
    void checkFields(uint32_t index);
    /// Reads the posted fields into the server; under the configuration lock.
    void readFields(Server& server);

    struct Member;
    std::unique_ptr<Member> pMember;
};
