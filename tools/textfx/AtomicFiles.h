// Files and directories that appear only when complete: everything is
// written under a temporary name in the destination's own directory and
// renamed into place, so an error or an interruption leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// A file that takes its final name only at Commit.
class CAtomicFile {
public:
    // Creates the temporary file at once, so an unwritable path fails before
    // any work; throws ToolError(kExitOutput).
    explicit CAtomicFile(const std::string& path);
    ~CAtomicFile(); // removes the temporary file unless committed
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    void Write(const std::vector<uint8_t>& bytes);
    // The temporary file, for writers that open it by name themselves.
    const std::string& TempPath() const { return temp; }
    void Commit();

private:
    std::string path;
    std::string temp;
    int fd = -1;
    bool committed = false;
};

// A directory built under a temporary name beside its final place.
class CAtomicDir {
public:
    // marker: a file whose presence shows that an existing directory at path
    // was made by this tool and may be replaced (an empty one may be too).
    // createParents makes the directories above path that are missing.
    CAtomicDir(const std::string& path, const std::string& marker, bool createParents = false);
    ~CAtomicDir(); // removes the temporary tree unless committed
    CAtomicDir(const CAtomicDir&) = delete;
    CAtomicDir& operator=(const CAtomicDir&) = delete;

    const std::string& Temp() const { return temp; }
    std::string File(const std::string& name) const { return temp + "/" + name; }
    // Replaces what is at path (see marker) with the temporary directory.
    void Commit();

private:
    std::string path;
    std::string marker;
    std::string temp;
    bool committed = false;
};

// Writes bytes to path directly (inside a CAtomicDir); throws kExitOutput.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Removes a directory tree; errors are ignored.
void RemoveTree(const std::string& path);

} // namespace tool
