#include "client/NetAddress.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

namespace client {

bool looksLikeNetAddress(const QString &text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text.trimmed()).hasMatch();
}

std::optional<NetAddress> parseNetAddress(const QString &input, QString *error) {
    const auto fail = [&](const QString &why) -> std::optional<NetAddress> {
        if (error)
            *error =
                QCoreApplication::translate("NetAddress", "网络地址 %1 无效：%2").arg(input, why);
        return std::nullopt;
    };
    const QString text = input.trimmed();
    const qsizetype sep = text.indexOf(QStringLiteral("://"));
    if (sep < 0)
        return fail(QCoreApplication::translate("NetAddress",
                                                "应写成 tcp://主机:端口 或 rfc2217://主机:端口"));
    const QString scheme = text.left(sep).toLower();
    NetAddress out;
    if (scheme == QStringLiteral("tcp"))
        out.kind = NetAddress::Kind::Raw;
    else if (scheme == QStringLiteral("rfc2217"))
        out.kind = NetAddress::Kind::Rfc2217;
    else
        return fail(
            QCoreApplication::translate("NetAddress", "未知的方式“%1”（可用 tcp 或 rfc2217）")
                .arg(text.left(sep)));
    const QString rest = text.mid(sep + 3);
    QString host, port;
    // Bracketed form: for "[::1]:4001", close is 4, host becomes "::1" and port "4001"; the ']'
    // must be followed directly by ':'.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0 || rest.mid(close + 1, 1) != QStringLiteral(":"))
            return fail(QCoreApplication::translate("NetAddress",
                                                    "应写成 主机:端口，IPv6 地址写在方括号里"));
        host = rest.mid(1, close - 1);
        port = rest.mid(close + 2);
        QHostAddress literal;
        // The brackets must hold an IPv6 literal; an IPv4 address in brackets is rejected.
        if (!literal.setAddress(host) || literal.protocol() != QHostAddress::IPv6Protocol)
            return fail(QCoreApplication::translate("NetAddress", "方括号里不是 IPv6 地址"));
    } else {
        // The last colon splits host from port, so an unbracketed IPv6 literal such as "::1:80"
        // leaves colons in the host and fails below.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0)
            return fail(QCoreApplication::translate("NetAddress", "应写成 主机:端口"));
        host = rest.left(colon);
        port = rest.mid(colon + 1);
        if (host.contains(u':'))
            return fail(QCoreApplication::translate("NetAddress", "IPv6 地址要写在方括号里"));
    }
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (host.isEmpty())
        return fail(QCoreApplication::translate("NetAddress", "缺少主机名"));
    // Bracketed hosts skip the character check because they already parsed as IPv6.
    if (!rest.startsWith(u'[') && !hostChars.match(host).hasMatch())
        return fail(
            QCoreApplication::translate("NetAddress", "主机名“%1”含有不允许的字符").arg(host));
    // One to five digits only, so signs, spaces and overflow never reach toInt; the range check
    // then rejects 0 and 65536 to 99999, while "00080" gives 80.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(port).hasMatch())
        return fail(QCoreApplication::translate("NetAddress", "端口号应是 1 到 65535 的数字"));
    const int number = port.toInt();
    if (number < 1 || number > 65535)
        return fail(QCoreApplication::translate("NetAddress", "端口号应是 1 到 65535 的数字"));
    out.host = host;
    out.port = quint16(number);
    return out;
}

} // namespace client

namespace client {

// Four error kinds get their own wording, and any other falls back to the socket's text; the
// timeout is shown in seconds, so 5000 ms reads as 5.
QString socketErrorText(QAbstractSocket::SocketError error, const QString &systemText,
                        int connectMs) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QCoreApplication::translate("NetAddress", "找不到主机（名称无法解析）");
    case QAbstractSocket::ConnectionRefusedError:
        return QCoreApplication::translate("NetAddress", "连接被拒绝（该端口没有服务在监听）");
    case QAbstractSocket::SocketTimeoutError:
        return QCoreApplication::translate("NetAddress", "连接超时（%1 秒内没有应答）")
            .arg(connectMs / 1000.0);
    case QAbstractSocket::RemoteHostClosedError:
        return QCoreApplication::translate("NetAddress", "连接已被对方关闭");
    default:
        return systemText;
    }
}

QString comPortRefusedText() {
    return QCoreApplication::translate("NetAddress", "服务器不接受 RFC 2217 串口控制");
}

QString comPortSilentText(int connectMs) {
    return QCoreApplication::translate("NetAddress", "服务器在 %1 秒内没有确认串口设置（RFC 2217）")
        .arg(connectMs / 1000.0);
}

} // namespace client
