// Failures the preview tool reports to its user, each with its exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace tool {

// Exit codes of the textfx command; the usage text lists them too.
enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1, // the module misbehaved (null animator, failed frame)
    kExitUsage = 2,    // unknown command or option, bad or out-of-range value
    kExitInput = 3,    // unknown effect or font, empty text
    kExitOutput = 4,   // an output cannot be written
    kExitModule = 5,   // the module cannot be loaded or registers no services
};

// Thrown by any command; main prints "textfx: <message>" and exits with code.
class ToolError : public std::runtime_error {
public:
    ToolError(int exitCode, const std::string& message)
        : std::runtime_error(message), code(exitCode) {}
    int code;
};

} // namespace tool
