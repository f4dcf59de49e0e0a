// KOVAdataFactory.h - the data source "kova": configuration records, the day's log and the
// version for the pages.
//
//   <?data="kova://editDecryptor" renderer="TEMtslRenderer" rendererInfo="client.tsl"?>
//
// Each page name fills the page item's data with a copy of a record of the running service's
// configuration (taken under KOVAconfigurationLock(), so the page works on a snapshot), with a
// KOVApairData ("KOVA Service" and the day's service log, or the version), or, for the edit
// pages, with the list entry that the query's "Index" selects (counted from 1; none with
// "Action" "Add", and, unless "Action" is "Modify", none with an absent, empty or 0 "Index", nor,
// unless it is "Delete", with a negative one). The names, case counting:
//
//   receiverSummary senderSummary decryptorSummary encryptorSummary editReceiverRoute
//   editSenderRoute editEncryptor editDecryptor serviceLog errorMailerSummary editErrorMailer
//   kovamsSummary editSettings editKeyStore version
//
// A copy never carries a secret: EmailPassword, ServiceKey, ServiceSeed, ProxyPassword and the key
// and trust stores' passwords are empty in it, wherever the copied record holds them. A day's log longer than
// MaxLogBytes shows only its end, from the first entry that begins there, after a line that says so. The
// factory is registered under "kova" by the pages' registrars (KOVApageRegistrars.h) and runs on the web
// server's worker.
#pragma once

#include "TEMdataFactory.h"

#include <memory>

class KOVAdataFactory : public TEMdataFactory {
public:
    /// The protocol name.
    static const char* const Protocol;
    /// What the page of a missing entry tells the user to do.
    static const char* const NoEntryAdvice;
    /// What the page of a delete of a missing entry tells the user to do.
    static const char* const NoEntryDeleteAdvice;
    /// The most bytes of the day's log that a page shows: 4 MiB.
    static constexpr uint32_t MaxLogBytes = 4u << 20;

    /// The table of page names, filled once.
    KOVAdataFactory();
    ~KOVAdataFactory() override;

    /// Whether id is one of the page names; directory is not used.
    bool canCreate(const COLstring& id, const COLstring& directory) override;
    /// False for an id that canCreate refuses; otherwise fills instance as the page name says
    /// and returns true. Needs the service object (KOVAservice::instance). Throws COLerror
    /// 0x80000100 "KOVA page data: There is no entry at index <Index>. " and NoEntryAdvice (the
    /// value as the query gave it; NoEntryDeleteAdvice with "Action" "Delete") when an edit
    /// page's "Index" lies beyond its list, or, with "Action" "Modify", selects no entry at all,
    /// or, with "Delete", is negative; but not for a "Modify" or "Delete" whose "Index" is a
    /// number other than 0 and that posts KOVAformRenderer::EntryNameField: its form answers it.
    /// Also the file errors of reading the day's log.
    bool createData(const COLstring& id, const COLstring& directory, TEMpageHandler* page,
                    TREinstanceComplex& instance) override;
    /// For the four summaries of the dashboard (receiverSummary, senderSummary, decryptorSummary,
    /// encryptorSummary): the copy that createData would fill, kept for the calling thread and
    /// copied again only once the configuration's generation (KOVAconfigurationGeneration) has
    /// changed. Null for the other names.
    TREinstanceComplex* lendData(const COLstring& id, const COLstring& directory,
                                 TEMpageHandler* page) override;

    /// A new factory; the registry's creator.
    static TEMdataFactory* create();

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
