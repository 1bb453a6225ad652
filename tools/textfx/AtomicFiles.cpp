/*
 * Fills a temporary file or directory beside the destination and renames it into place, which
 * works because both names share one parent directory. The constructors check the destination and
 * create the temporary, the caller then fills it, and Commit renames it. The committed flag ties
 * these together: until Commit sets it, the destructors delete the temporary, so an exception
 * anywhere in between cleans up. System call failures become ToolError with kExitOutput, built
 * from errno at the point of failure and naming the final path rather than the temporary one.
 */
#include "AtomicFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ToolError.h"

namespace tool {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// "out.webp" gives ".", "/out" gives "/" and "a/b" gives "a", so the result can always be followed
// by "/" and a name.
std::string DirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "out//" becomes "out", while a lone "/" stays. Without this, DirOf("out/") would be "out" and
// the temporary directory would land inside the destination.
std::string TrimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// write may take fewer bytes than asked, so each round continues at done. An interrupted call is
// repeated; a result of 0 counts as failure, since the loop could otherwise spin without progress.
void WriteAll(int fd, const std::vector<uint8_t>& bytes, const std::string& name) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw ToolError(kExitOutput, "cannot write '" + name + "': " + ErrnoText());
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

CAtomicFile::CAtomicFile(const std::string& pathIn) : path(pathIn) {
    if (path.empty() || path.back() == '/') {
        throw ToolError(kExitOutput, "cannot write '" + path + "': not a file name");
    }
    // A failing stat is no error here, as the file usually does not exist yet. A directory is
    // refused now because the rename would fail only at Commit, after all the work.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw ToolError(kExitOutput, "cannot write '" + path + "': it is a directory");
    }
    temp = DirOf(path) + "/." + BaseOf(path) + ".tmp-XXXXXX";
    // mkstemp overwrites the X's in place, so it needs a writable buffer ending in a zero byte;
    // the real name is copied back to temp afterwards.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) {
        throw ToolError(kExitOutput, "cannot write '" + path + "': " + ErrnoText());
    }
    temp = name.data();
}

// Commit sets fd to -1 once it has closed the file. If its close or rename failed, committed is
// still false and the temporary file goes here.
CAtomicFile::~CAtomicFile() {
    if (fd >= 0) {
        ::close(fd);
    }
    if (!committed) {
        ::unlink(temp.c_str());
    }
}

// Repeated calls append, since they share one descriptor and its offset.
void CAtomicFile::Write(const std::vector<uint8_t>& bytes) { WriteAll(fd, bytes, path); }

void CAtomicFile::Commit() {
    // mkstemp makes the file private; the result gets the usual permissions.
    mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
    // file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // Closing can report a write error that was delayed until now. In that case the rename is
    // skipped and whatever stood at path stays untouched.
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        throw ToolError(kExitOutput, "cannot write '" + path + "': " + ErrnoText());
    }
    committed = true;
}

// A failure can leave a partial file at path; inside a CAtomicDir the directory's destructor
// removes it with the rest.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw ToolError(kExitOutput, "cannot write '" + path + "': " + ErrnoText());
    }
    try {
        WriteAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) {
        throw ToolError(kExitOutput, "cannot write '" + path + "': " + ErrnoText());
    }
}

void RemoveTree(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (d != nullptr) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            std::string child = path + "/" + name;
            struct stat st;
            // lstat does not follow links, so a symbolic link to a directory is unlinked itself
            // and the tree it points to is left alone.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                RemoveTree(child);
            } else {
                ::unlink(child.c_str());
            }
        }
        closedir(d);
    }
    ::rmdir(path.c_str());
}

CAtomicDir::CAtomicDir(const std::string& pathIn, const std::string& markerIn, bool createParents)
    : path(TrimSlashes(pathIn)), marker(markerIn) {
    if (path.empty()) {
        throw ToolError(kExitOutput, "cannot write '': not a directory name");
    }
    if (createParents) {
        const std::string parent = DirOf(path);
        // Makes each prefix in turn: for "a/b" first "a", then "a/b". Starting at 1 keeps a
        // leading "/" from giving an empty prefix. A prefix that already exists is accepted, and
        // those made here stay even if the command fails later.
        for (size_t i = 1; i <= parent.size(); ++i) {
            if (i == parent.size() || parent[i] == '/') {
                std::string prefix = parent.substr(0, i);
                if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
                    throw ToolError(kExitOutput, "cannot write '" + path + "': " + ErrnoText());
                }
            }
        }
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            throw ToolError(kExitOutput,
                            "cannot write '" + path + "': it exists and is not a directory");
        }
        bool empty = true;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                    empty = false;
                    break;
                }
            }
            closedir(d);
        }
        // Guards a user's own files: a directory with anything in it is accepted only if it holds
        // the marker file.
        if (!empty && access((path + "/" + marker).c_str(), F_OK) != 0) {
            throw ToolError(kExitOutput, "cannot write '" + path +
                                             "': it is a directory this tool did not make (no " +
                                             marker + "); choose another");
        }
    }
    temp = DirOf(path) + "/." + BaseOf(path) + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw ToolError(kExitOutput, "cannot write '" + path + "': " + ErrnoText());
    }
    temp = name.data();
    // mkdtemp makes the directory private to its owner, so it gets the mode a plain mkdir would
    // give, 0755 under a mask of 022.
    mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0777 & ~mask);
}

CAtomicDir::~CAtomicDir() {
    if (!committed) {
        RemoveTree(temp);
    }
}

void CAtomicDir::Commit() {
    // An existing directory steps aside first, and goes only once the new one is in place.
    std::string old;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        // mkdtemp finds an unused name, and the empty directory it made is removed again so that
        // the old one can be renamed to that name.
        old = DirOf(path) + "/." + BaseOf(path) + ".old-XXXXXX";
        std::vector<char> name(old.begin(), old.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            throw ToolError(kExitOutput, "cannot replace '" + path + "': " + ErrnoText());
        }
        old = name.data();
        ::rmdir(old.c_str());
        if (::rename(path.c_str(), old.c_str()) != 0) {
            throw ToolError(kExitOutput, "cannot replace '" + path + "': " + ErrnoText());
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Moving the old directory back may change errno, and the message must give the reason the
        // first rename failed.
        int saved = errno;
        if (!old.empty()) {
            ::rename(old.c_str(), path.c_str());
        }
        errno = saved;
        throw ToolError(kExitOutput, "cannot write '" + path + "': " + ErrnoText());
    }
    // Set before the old tree is deleted: the new directory is in place by now, and trouble with
    // the deletion does not undo that.
    committed = true;
    if (!old.empty()) {
        RemoveTree(old);
    }
}

} // namespace tool
