// TEMwebServerConfiguration.h - the web server's settings, read from WebServerConfiguration.xml.
//
// One element "TEMwebServerConfiguration" whose attributes are the members below, in this
// order. The record sets no defaults: a member the file leaves out keeps its kind's initial
// value (empty text, 0, false), so a file that gives only "Port" makes a server without logs.
// The directories are relative to the server's base directory. The settings are read once, when
// the server starts (TEMwebServer::loadConfiguration), and never written back.
#pragma once

#include "TREcppRecord.h"

// DocumentsDirectory: the pages and files served. ServerDocumentsDirectory: the server's own
// pages (errors, not found). DefaultPage: the file served for a directory; empty lists it.
// Port: the TCP port, 0 meaning 80. LogDirectory: where the daily access and error logs go.
// AccessLogging, ErrorLogging: whether each log is written. ListenAddress: the local IPv4
// address listened on, dotted; empty means 127.0.0.1 and "0.0.0.0" every interface (the pages
// have no login, so they stay on this machine unless the site says otherwise). HostNames: the
// names, besides "localhost" and IP addresses, that a request's "Host" may give, separated by
// commas, case not counting; any other is refused, so a site whose name was pointed at this
// machine (DNS rebinding) cannot read the pages.
#define TEMwebServerConfiguration_FIELDS(FIELD)                                                              \
    FIELD(COLstring, DocumentsDirectory, documentsDirectory)                                                 \
    FIELD(COLstring, ServerDocumentsDirectory, serverDocumentsDirectory)                                     \
    FIELD(COLstring, DefaultPage, defaultPage)                                                               \
    FIELD(unsigned short, Port, port)                                                                        \
    FIELD(COLstring, LogDirectory, logDirectory)                                                             \
    FIELD(bool, AccessLogging, accessLogging)                                                                \
    FIELD(bool, ErrorLogging, errorLogging)                                                                  \
    FIELD(COLstring, ListenAddress, listenAddress)                                                           \
    FIELD(COLstring, HostNames, hostNames)

class TEMwebServerConfiguration : public TREcppClass {
    TRE_RECORD(TEMwebServerConfiguration, TREcppClass, TEMwebServerConfiguration_FIELDS)
};
