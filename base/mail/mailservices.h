// Wiring of the mail and web transports into the base library, and the settings they share.
#pragma once

#include <string>

// Installs the transports into the base library's seams: the HTTP download of loadlist and
// the list loaders (through TQZRPost::GetFile) and the plain SMTP sender of the order-file
// mail routines (sendsmtpplain, over STARTTLS whenever the server offers it). The program's main and the tests call it once at start.
void registermailservices();

// Certificates (a PEM file) that TLS connections verify servers with when the definition or
// poster names none; empty uses the system's store. Starts from the environment variable
// VANTORRA_CA_FILE.
std::string defaulttlscafile();
void setdefaulttlscafile(const std::string& path);

// libcurl's process-wide start-up, run once before the first transfer (the transports call
// it themselves).
void curlglobalinit();
