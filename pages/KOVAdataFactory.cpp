// KOVAdataFactory.cpp - the data source "kova": configuration records, the day's log and the
// version for the pages.
#include "KOVAdataFactory.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILbinaryFile.h"
#include "FILutils.h"
#include "KOVAclock.h"
#include "KOVAformRenderer.h"
#include "KOVAlogFileSink.h"
#include "KOVApairData.h"
#include "KOVAservice.h"
#include "KOVAsharedConstants.h"
#include "TEMpageHandler.h"
#include "TEMrenderer.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TREtypeComplexMember.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

const char* const KOVAdataFactory::Protocol = "kova";
const char* const KOVAdataFactory::NoEntryAdvice =
    "Open the entry's form again through its Modify link on the Dashboard.";
const char* const KOVAdataFactory::NoEntryDeleteAdvice =
    "Open the Dashboard again and use the Delete button beside the entry.";

namespace {

using Builder = void (*)(TEMpageHandler* page, TREinstanceComplex& data);

// The members that hold a secret, wherever a copied record has them.
constexpr std::string_view SecretMembers[] = {"EmailPassword",     "ServiceKey",       "ServiceSeed",
                                              "ProxyPassword",     "KeyStorePassword", "TrustedCertsPassword",
                                              "TrustStorePassword"};

bool isSecret(const COLstring& name) {
    const std::string_view text(name.c_str(), name.size());
    for (const std::string_view secret : SecretMembers) {
        if (text == secret) {
            return true;
        }
    }
    return false;
}

void blankSecrets(TREinstanceComplex& record);

void blankSecretsBelow(TREinstance& child, const COLstring& name) {
    if (child.classType() == eSimple) {
        if (isSecret(name)) {
            auto& value = static_cast<TREinstanceSimple&>(child);
            value.beforeWrite();
            value.value() = TREvariant(COLstring());
        }
    } else if (child.classType() == eComplex) {
        blankSecrets(static_cast<TREinstanceComplex&>(child));
    } else if (child.classType() == eVector) {
        auto& vector = static_cast<TREinstanceVector&>(child);
        for (uint32_t i = 0; i < vector.size(); ++i) {
            blankSecretsBelow(vector[i], name);
        }
    }
}

void blankSecrets(TREinstanceComplex& record) {
    if (!record.hasType()) {
        return;
    }
    const TREtypeComplex& type = record.type();
    for (uint16_t i = 0; i < type.countOfMember(); ++i) {
        const COLstring& name = type.member(i).name();
        blankSecretsBelow(record.member(name), name);
    }
}

// The page's copy of the record: taken under the configuration lock, secrets emptied.
void copyRecord(TREinstanceComplex& data, TREinstanceComplex& record) {
    data = record;
    blankSecrets(data);
}

Configuration& configuration() { return KOVAservice::instance().configuration(); }

// Copies the entry that an edit page's query selects (its "Index", counted from 1) from a list
// of count entries; entry gives the one at a position. An add selects none. A change shows the
// selected entry, so there any index without an entry fails the page. A delete counts a
// negative index as one past the entries, and fails there too (an index of 0 or none names no
// entry: the form refuses it in words); other actions fail only past the entries. A change or
// delete that posts the name of its entry is let through wherever its index stands: its form
// answers that the list changed. The failure names the index as the query gave it, with the
// advice of its action.
template <class Entry>
void copySelected(TEMpageHandler* page, TREinstanceComplex& data, uint32_t (*count)(), Entry entry) {
    if (page == nullptr || page->getValue(KOVAformAction).compare(KOVAformAdd) == 0) {
        return;
    }
    const bool isModify = page->getValue(KOVAformAction).compare(KOVAformModify) == 0;
    const bool isDelete = page->getValue(KOVAformAction).compare(KOVAformDelete) == 0;
    const COLstring& index = page->getValue(KOVAformIndex);
    const int64_t number = TEMrenderer::toInt(index);
    if (!isModify && (number == 0 || (number < 0 && !isDelete))) {
        return;
    }
    COLlocker lock(KOVAconfigurationLock());
    if (number >= 1 && number <= count()) {
        copyRecord(data, entry(static_cast<uint32_t>(number - 1)));
        return;
    }
    if ((isModify || isDelete) && number != 0 && KOVAformRenderer::carriesEntryName(*page)) {
        return;
    }
    throw COLerror("KOVA page data: There is no entry at index " + index + ". " +
                       (isDelete ? KOVAdataFactory::NoEntryDeleteAdvice : KOVAdataFactory::NoEntryAdvice),
                   __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void receiverSummary(TEMpageHandler*, TREinstanceComplex& data) {
    COLlocker lock(KOVAconfigurationLock());
    copyRecord(data, configuration().kovaMs().receiver().instance());
}

void senderSummary(TEMpageHandler*, TREinstanceComplex& data) {
    COLlocker lock(KOVAconfigurationLock());
    copyRecord(data, configuration().kovaMs().sender().instance());
}

void decryptorSummary(TEMpageHandler*, TREinstanceComplex& data) {
    COLlocker lock(KOVAconfigurationLock());
    copyRecord(data, configuration().clientList().instance());
}

void encryptorSummary(TEMpageHandler*, TREinstanceComplex& data) {
    COLlocker lock(KOVAconfigurationLock());
    copyRecord(data, configuration().serverList().instance());
}

void editReceiverRoute(TEMpageHandler* page, TREinstanceComplex& data) {
    copySelected(
        page, data, [] { return configuration().kovaMs().receiver().countOfReceiverRoute(); },
        [](uint32_t i) -> TREinstanceComplex& {
            return configuration().kovaMs().receiver().receiverRoute(i).instance();
        });
}

void editSenderRoute(TEMpageHandler* page, TREinstanceComplex& data) {
    copySelected(
        page, data, [] { return configuration().kovaMs().sender().countOfSenderRoute(); },
        [](uint32_t i) -> TREinstanceComplex& {
            return configuration().kovaMs().sender().senderRoute(i).instance();
        });
}

void editEncryptor(TEMpageHandler* page, TREinstanceComplex& data) {
    copySelected(
        page, data, [] { return configuration().serverList().countOfServer(); },
        [](uint32_t i) -> TREinstanceComplex& { return configuration().serverList().server(i).instance(); });
}

void editDecryptor(TEMpageHandler* page, TREinstanceComplex& data) {
    copySelected(
        page, data, [] { return configuration().clientList().countOfClient(); },
        [](uint32_t i) -> TREinstanceComplex& { return configuration().clientList().client(i).instance(); });
}

void errorMailer(TEMpageHandler*, TREinstanceComplex& data) {
    COLlocker lock(KOVAconfigurationLock());
    copyRecord(data, configuration().errorMailer().instance());
}

void kovams(TEMpageHandler*, TREinstanceComplex& data) {
    COLlocker lock(KOVAconfigurationLock());
    copyRecord(data, configuration().kovaMs().instance());
}

// An entry's first line: "[" at a line's start, " TID:" in it and "]" at its end.
bool entryStartsAt(const std::string& text, size_t position) {
    if (text[position] != '[') {
        return false;
    }
    size_t end = text.find('\n', position);
    if (end == std::string::npos) {
        return false;
    }
    if (end > position && text[end - 1] == '\r') {
        --end;
    }
    // Only this line is searched: a long entry of many lines would make the scan quadratic.
    const std::string_view line(text.data() + position, end - position);
    return line.find(" TID:") != std::string_view::npos && line.back() == ']';
}

// Where the first entry begins at or after the byte after position 0 (text starts one byte
// before the shown part, so every line start of the shown part follows a "\n").
size_t firstEntryStart(const std::string& text) {
    for (size_t line = text.find('\n'); line != std::string::npos; line = text.find('\n', line + 1)) {
        if (line + 1 < text.size() && entryStartsAt(text, line + 1)) {
            return line + 1;
        }
    }
    // One entry longer than the part shown: it is shown from its next line.
    const size_t line = text.find('\n');
    return line == std::string::npos ? 1 : line + 1;
}

COLstring readLog(const COLstring& path) {
    FILbinaryFile file(path, FILbinaryFile::ReadOnly, FILbinaryFile::Unbuffered, nullptr);
    // The log grows while it is read: what it held when its size was taken is shown.
    const uint64_t size = file.size();
    const bool whole = size <= KOVAdataFactory::MaxLogBytes;
    const uint64_t start = whole ? 0 : size - KOVAdataFactory::MaxLogBytes - 1;
    std::string bytes(static_cast<size_t>(size - start), '\0');
    file.setPosition64(start);
    size_t filled = 0;
    while (filled < bytes.size()) {
        const uint32_t count = file.read(&bytes[filled], static_cast<uint32_t>(bytes.size() - filled));
        if (count == 0) {
            break;
        }
        filled += count;
    }
    bytes.resize(filled);
    size_t from = 0;
    COLstring text;
    if (!whole) {
        from = firstEntryStart(bytes);
        text = "(Only the end of today's log is shown. The whole log is in " + path + ".)\r\n";
    }
    const size_t zero = bytes.find('\0', from);
    const size_t end = zero == std::string::npos ? bytes.size() : zero;
    if (from < end) {
        text.append(static_cast<uint32_t>(end - from), bytes.data() + from);
    }
    return text;
}

void serviceLog(TEMpageHandler*, TREinstanceComplex& data) {
    COLstring path;
    KOVAlogFileSink::logFilePath(path, KOVAclock::now());
    KOVApairData pair;
    pair.initialize(data);
    pair.setName(KOVAserviceTitle);
    if (FILfileExists(path)) {
        pair.setValue(readLog(path));
    }
}

void version(TEMpageHandler*, TREinstanceComplex& data) {
    KOVApairData pair;
    pair.initialize(data);
    pair.setName(KOVAserviceTitle);
    pair.setValue(KOVAversion);
}

// A summary's copy, kept by a thread while the configuration's generation stays.
struct KeptCopy {
    uint64_t Generation = 0;
    std::unique_ptr<TRErootInstance> Root;
};

// Each thread keeps its own: a rendering reads a record through paths that fill parts of it in.
thread_local std::unordered_map<std::string, KeptCopy> KeptCopies;

// A page name's builder, and whether a thread keeps its copy (the lists that grow with the
// configuration).
struct Page {
    Builder Build;
    bool Kept;
};

} // namespace

struct KOVAdataFactory::Member {
    std::unordered_map<std::string, Page> Pages;
};

KOVAdataFactory::KOVAdataFactory() : pMember(new Member) {
    pMember->Pages = {
        {"receiverSummary", {&receiverSummary, true}},
        {"senderSummary", {&senderSummary, true}},
        {"decryptorSummary", {&decryptorSummary, true}},
        {"encryptorSummary", {&encryptorSummary, true}},
        {"editReceiverRoute", {&editReceiverRoute, false}},
        {"editSenderRoute", {&editSenderRoute, false}},
        {"editEncryptor", {&editEncryptor, false}},
        {"editDecryptor", {&editDecryptor, false}},
        {"serviceLog", {&serviceLog, false}},
        {"errorMailerSummary", {&errorMailer, false}},
        {"editErrorMailer", {&errorMailer, false}},
        {"kovamsSummary", {&kovams, false}},
        {"editSettings", {&kovams, false}},
        {"editKeyStore", {&kovams, false}},
        {"version", {&version, false}},
    };
}

KOVAdataFactory::~KOVAdataFactory() = default;

bool KOVAdataFactory::canCreate(const COLstring& id, const COLstring&) {
    return pMember->Pages.count(std::string(id.c_str(), id.size())) != 0;
}

bool KOVAdataFactory::createData(const COLstring& id, const COLstring&, TEMpageHandler* page,
                                 TREinstanceComplex& instance) {
    const auto found = pMember->Pages.find(std::string(id.c_str(), id.size()));
    if (found == pMember->Pages.end()) {
        return false;
    }
    found->second.Build(page, instance);
    return true;
}

TREinstanceComplex* KOVAdataFactory::lendData(const COLstring& id, const COLstring&, TEMpageHandler* page) {
    std::string name(id.c_str(), id.size());
    const auto found = pMember->Pages.find(name);
    if (found == pMember->Pages.end() || !found->second.Kept) {
        return nullptr;
    }
    KeptCopy& kept = KeptCopies[name];
    // Read before the copy is taken: a change raises it only once it is made, so a copy is
    // never marked newer than it is (and one left half made by a failure is never lent).
    const uint64_t generation = KOVAconfigurationGeneration();
    if (!kept.Root || kept.Generation != generation) {
        kept.Root = std::make_unique<TRErootInstance>();
        found->second.Build(page, kept.Root->instance());
        kept.Generation = generation;
    }
    return &kept.Root->instance();
}

TEMdataFactory* KOVAdataFactory::create() { return new KOVAdataFactory; }
