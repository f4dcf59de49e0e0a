#!/bin/sh
# Tomcat's start-up script as installed with KOVA MS; the installation writes the Java runtime's
# directory below. In this tree the receiver runs as kovams-tool's service host instead.
JAVA_HOME=KOVA_SERVICE_FILE_PATH
