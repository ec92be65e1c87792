#pragma once

#include <string>

// Writes a diagnostic line (shader compile and link errors) to the operating
// system's debug output and to standard output. Nothing reaches the host.
void LogDiagnostic(const std::string& text);
