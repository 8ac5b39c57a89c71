#pragma once

#include <QString>
#include <optional>

namespace client {

// A port written as a network address: tcp://HOST:PORT carries the serial line's bytes as
// they are; rfc2217://HOST:PORT is a telnet connection whose COM-port control sets the
// remote line. An IPv6 literal stands in brackets: tcp://[::1]:4001.
struct NetAddress {
    enum class Kind { Raw, Rfc2217 };
    Kind kind = Kind::Raw;
    QString host; // without brackets
    quint16 port = 0;
    bool operator==(const NetAddress &) const = default;
};

// True when the text starts like a network address (a scheme and "://"), good or not: such
// a name is never a serial device.
bool looksLikeNetAddress(const QString &text);

// The address, or nothing with *error saying what is wrong (naming the text).
std::optional<NetAddress> parseNetAddress(const QString &text, QString *error = nullptr);

} // namespace client

#include <QAbstractSocket>

namespace client {

// Longest wait for a connection to a network address (and, for rfc2217://, for the server
// to take the line settings).
constexpr int kConnectMs = 5000;

// The reason a connection failed or was lost, as the user reads it; systemText is the
// socket's own wording, used where there is nothing clearer.
QString socketErrorText(QAbstractSocket::SocketError error, const QString &systemText,
                        int connectMs = kConnectMs);
// Reasons of an rfc2217:// server that did not take the line settings.
QString comPortRefusedText();
QString comPortSilentText(int connectMs = kConnectMs);

} // namespace client
