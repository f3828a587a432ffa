#pragma once

#include <string>

namespace cv::client {

// The few services of the layers below that the client needs, in one place.

// Reads a text value under HKEY_CURRENT_USER\keyPath; false when the key or
// the value is missing or nothing is stored (out is then unchanged).
bool readCurrentUserValue(const std::string& keyPath, const std::string& name, std::string& out);
// Writes a text value, creating the key; a failure is reported only by the result.
bool writeCurrentUserValue(const std::string& keyPath, const std::string& name, const std::string& text);

// The dotted IPv4 address a request to `host` goes to: a dotted address as it
// stands, a host name as the system resolves it (its first IPv4 address).
// Empty when it does not resolve. Resolving a name may block briefly.
std::string resolveHostIPv4(const std::string& host);

// The folder of the running program (a real path) and a file test.
std::string programFolder();
bool fileExistsNative(const std::string& path);

} // namespace cv::client
