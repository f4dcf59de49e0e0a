// TEMwebServerConfiguration.cpp - the web server's settings, read from WebServerConfiguration.xml.
#include "TEMwebServerConfiguration.h"

TRE_RECORD_DEFINE(TEMwebServerConfiguration, "TEMwebServerConfiguration", false,
                  TEMwebServerConfiguration_FIELDS)
