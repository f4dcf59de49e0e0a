// KOVApageRegistrars.cpp - every registrar of the configuration pages, in the one unit that
// KOVAkeepPageRegistrars keeps in a program.
#include "KOVApageRegistrars.h"

#include "KOVAdashboardMessageRenderer.h"
#include "KOVAdataFactory.h"
#include "KOVAformDecryptorRenderer.h"
#include "KOVAformEncryptorRenderer.h"
#include "KOVAformReceiverRenderer.h"
#include "KOVAformSettingsRenderer.h"
#include "KOVAformSenderRenderer.h"
#include "KOVAformErrorMailerRenderer.h"
#include "KOVAformKeyStoreRenderer.h"
#include "KOVAformPasswordRenderer.h"
#include "KOVAtabRenderer.h"
#include "KOVAwindowRenderer.h"
#include "TEMdataFactoryRegistrar.h"
#include "TEMrendererRegistrar.h"
#include "TEMtslRenderer.h"

namespace {

// Registration happens in the constructors of these objects, which run in the order written here.
// Each is given a name and the address of a create function.
const TEMdataFactoryRegistrar KovaRegistrar(KOVAdataFactory::Protocol, &KOVAdataFactory::create);

// The pages' templates need the TSL renderer even in a program that links no other renderer of
// the web server; registering it again leaves one creator.
const TEMrendererRegistrar TslRegistrar("TEMtslRenderer", &TEMtslRenderer::create);
// The name is the text a page puts in its renderer attribute, so it and the create function must
// come from the same class; a mismatched pair would still compile.
const TEMrendererRegistrar MessageRegistrar(KOVAdashboardMessageRenderer::Name,
                                            &KOVAdashboardMessageRenderer::create);
const TEMrendererRegistrar TabRegistrar(KOVAtabRenderer::Name, &KOVAtabRenderer::create);
const TEMrendererRegistrar WindowRegistrar(KOVAwindowRenderer::Name, &KOVAwindowRenderer::create);
const TEMrendererRegistrar DecryptorFormRegistrar(KOVAformDecryptorRenderer::Name,
                                                  &KOVAformDecryptorRenderer::create);
const TEMrendererRegistrar EncryptorRegistrar(KOVAformEncryptorRenderer::Name,
                                              &KOVAformEncryptorRenderer::create);
const TEMrendererRegistrar ReceiverFormRegistrar(KOVAformReceiverRenderer::Name,
                                                 &KOVAformReceiverRenderer::create);
// This is what lets a page item with renderer="KOVAformSettingsRenderer" reach the settings form.
// The name is a compile-time constant of the class, so it is ready whatever order the program's
// units are initialised in.
const TEMrendererRegistrar SettingsFormRegistrar(KOVAformSettingsRenderer::Name,
                                                 &KOVAformSettingsRenderer::create);
const TEMrendererRegistrar SenderFormRegistrar(KOVAformSenderRenderer::Name, &KOVAformSenderRenderer::create);
const TEMrendererRegistrar ErrorMailerRegistrar(KOVAformErrorMailerRenderer::Name,
                                                &KOVAformErrorMailerRenderer::create);
const TEMrendererRegistrar KeyStoreFormRegistrar(KOVAformKeyStoreRenderer::Name,
                                                 &KOVAformKeyStoreRenderer::create);
const TEMrendererRegistrar PasswordFormRegistrar(KOVAformPasswordRenderer::Name,
                                                 &KOVAformPasswordRenderer::create);

} // namespace

// The empty body is enough, since the linker needs only the reference. A registrar for a further
// page belongs in this unit too: placed in an object file of its own that nothing refers to, it
// could be dropped from the static library without any build error.
void KOVAkeepPageRegistrars() {}
