// KOVAerrorMailer.cpp - the error mailer, for now without mail.
#include "KOVAerrorMailer.h"

#include "COLsingleton.h"

KOVAerrorMailer& KOVAerrorMailer::instance() {
    return COLsingleton<KOVAerrorMailer, COLsingletonLifetimePhoenix>::instance();
}

void KOVAerrorMailer::mailError(const COLstring&) {}
