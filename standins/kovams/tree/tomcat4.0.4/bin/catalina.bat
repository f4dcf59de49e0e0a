rem Tomcat's start-up script as installed with KOVA MS; the installation writes the Java
rem runtime's directory below.
set JAVA_HOME=KOVA_SERVICE_FILE_PATH
