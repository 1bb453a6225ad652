// FFmpeg's error codes as the tool's errors.
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

#include "ToolError.h"

namespace tool {

inline std::string AvError(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof(buf));
    return buf;
}

// A negative FFmpeg result becomes ToolError(exitCode, "what: reason").
inline void AvCheck(int err, int exitCode, const std::string& what) {
    if (err < 0) {
        throw ToolError(exitCode, what + ": " + AvError(err));
    }
}

} // namespace tool
