// KOVApageRegistrarsLinked.cpp - a program that links only the pages library and calls what
// kova's main calls: every registration of the pages must be found, and make its own class.
#include "KOVAdashboardMessageRenderer.h"
#include "KOVAformDecryptorRenderer.h"
#include "KOVAformEncryptorRenderer.h"
#include "KOVAformReceiverRenderer.h"
#include "KOVAformSettingsRenderer.h"
#include "KOVAformSenderRenderer.h"
#include "KOVAformErrorMailerRenderer.h"
#include "KOVAformKeyStoreRenderer.h"
#include "KOVAformPasswordRenderer.h"
#include "KOVApageRegistrars.h"
#include "KOVAtabRenderer.h"
#include "KOVAwindowRenderer.h"
#include "TEMdataFactory.h"
#include "TEMrendererFactory.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <typeinfo>

namespace {

// A registered name and the exact class that creating a renderer by that name must give.
struct RendererCase {
    const char* name;
    // A reference, because type_info cannot be copied; the object typeid refers to lives until the
    // program ends.
    const std::type_info& type;
};

} // namespace

int main() {
    // Comes before every lookup, as the checks below ask what is registered once this call has
    // been made.
    KOVAkeepPageRegistrars();
    int failures = 0;
    for (const char* protocol : {"kova"}) {
        if (!TEMdataFactory::find(protocol)) {
            std::fprintf(stderr, "The data source \"%s\" is not registered.\n", protocol);
            ++failures;
        }
    }
    const RendererCase renderers[] = {
        {"TEMtslRenderer", typeid(TEMtslRenderer)},
        {"KOVAdashboardMessageRenderer", typeid(KOVAdashboardMessageRenderer)},
        {"KOVAtabRenderer", typeid(KOVAtabRenderer)},
        {"KOVAwindowRenderer", typeid(KOVAwindowRenderer)},
        {"KOVAformDecryptorRenderer", typeid(KOVAformDecryptorRenderer)},
        {"KOVAformEncryptorRenderer", typeid(KOVAformEncryptorRenderer)},
        {"KOVAformReceiverRenderer", typeid(KOVAformReceiverRenderer)},
        {"KOVAformSettingsRenderer", typeid(KOVAformSettingsRenderer)},
        {"KOVAformSenderRenderer", typeid(KOVAformSenderRenderer)},
        {"KOVAformErrorMailerRenderer", typeid(KOVAformErrorMailerRenderer)},
        {"KOVAformKeyStoreRenderer", typeid(KOVAformKeyStoreRenderer)},
        {"KOVAformPasswordRenderer", typeid(KOVAformPasswordRenderer)},
    };
    for (const RendererCase& renderer : renderers) {
        // A missing name is counted and skipped, so create is called for registered names only and
        // the remaining cases are still checked.
        if (!TEMrendererFactory::hasRenderer(renderer.name)) {
            std::fprintf(stderr, "The renderer \"%s\" is not registered.\n", renderer.name);
            ++failures;
            continue;
        }
        const std::unique_ptr<TEMrenderer> made(TEMrendererFactory::create(renderer.name));
        // For a polymorphic class, typeid of a reference gives the class of the object itself, not
        // TEMrenderer.
        const TEMrenderer& object = *made;
        // The classes must be equal: a class derived from the expected one counts as a failure
        // too.
        if (typeid(object) != renderer.type) {
            std::fprintf(stderr, "The renderer \"%s\" makes another class.\n", renderer.name);
            ++failures;
        }
    }
    // The count is reduced to 0 or 1 because a POSIX exit status keeps only its low eight bits,
    // where 256 failures would read as success.
    return failures == 0 ? 0 : 1;
}
