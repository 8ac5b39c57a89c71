#pragma once

// Things other than a regular file at the name a save is given, made inside a test's own
// folder: a save must refuse each of them and leave it as it was.

#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace savetargets {

// What may stand at a name the tool is asked to write: each but None and File is refused.
enum class Target { None, File, Folder, Fifo, Socket, DanglingLink };

// Puts a target of that kind at path; false when it could not be made.
inline bool makeTarget(Target kind, const QString &path) {
    const QByteArray p = QFile::encodeName(path);
    switch (kind) {
    case Target::None:
        return true;
    case Target::File: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("old") == 3;
    }
    case Target::Folder:
        return QDir().mkdir(path);
    case Target::Fifo:
        return ::mkfifo(p.constData(), 0600) == 0;
    case Target::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (fd < 0 || std::size_t(p.size()) >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, p.constData(), std::size_t(p.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd); // the socket file stays
        return bound;
    }
    case Target::DanglingLink:
        return QFile::link(path + QStringLiteral(".nowhere"), path);
    }
    return false;
}

// The kind of what stands at path now (a link is not followed).
inline Target targetAt(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Target::None;
    if (S_ISREG(st.st_mode))
        return Target::File;
    if (S_ISDIR(st.st_mode))
        return Target::Folder;
    if (S_ISFIFO(st.st_mode))
        return Target::Fifo;
    if (S_ISSOCK(st.st_mode))
        return Target::Socket;
    return S_ISLNK(st.st_mode) ? Target::DanglingLink : Target::None;
}

} // namespace savetargets

Q_DECLARE_METATYPE(savetargets::Target)
