#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

// Lines on the companion's standard output.
inline constexpr std::string_view kReadyLine = "KORVANE_CORE_READY ";
inline constexpr std::string_view kErrorLine = "KORVANE_CORE_ERROR ";
// A core asked to listen on port 0 names the port the system gave it as a last word, "port=<N>", after the
// certificate (if any).
inline constexpr std::string_view kReadyPortWord = "port=";

// "KORVANE_CORE_READY <certificate>", with " port=<N>" when `reportPort`.
inline std::string readyLine(std::string_view certificateBase64, bool reportPort, std::uint16_t port) {
    std::string line = std::string(kReadyLine) + std::string(certificateBase64);
    if (reportPort)
        line += (certificateBase64.empty() ? "" : " ") + std::string(kReadyPortWord) + std::to_string(port);
    return line;
}

// The library adds a client certificate to its running companion with a line on the companion's standard input
// (the certificate PEM in Base64) and waits for one of the two answers on its standard output.
inline constexpr std::string_view kAddClientCertCommand = "ADD_CLIENT_CERT ";
inline constexpr std::string_view kClientCertAdded = "KORVANE_CORE_CLIENT_CERT_ADDED";
inline constexpr std::string_view kClientCertRefused = "KORVANE_CORE_CLIENT_CERT_REFUSED ";

// The library runs the executable for its command-line mode and reads the outcome text from the descriptor this
// variable names, so standard error stays free for the program's own output.
inline constexpr std::string_view kResultDescriptorVariable = "KORVANE_STANDIN_RESULT_FD";

} // namespace standin
