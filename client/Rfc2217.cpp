/*
 * Builds and reads the telnet byte stream used for RFC 2217 COM-port control. escape and subOption
 * frame outgoing bytes. Filter::feed splits incoming bytes into data and telnet commands, keeping
 * its state across calls, so a command split between two reads still parses. Negotiation tracks
 * the per-option state on each side and produces the replies. ClientSession and ServerSession each
 * pass every incoming chunk through one Filter and one Negotiation, returning the data and
 * appending their answers to *reply.
 */
#include "client/Rfc2217.h"

#include <QtEndian>

namespace client::rfc2217 {

namespace {

QByteArray command(quint8 verb, quint8 option) {
    const char bytes[] = {char(kIac), char(verb), char(option)};
    return QByteArray(bytes, 3);
}

quint32 bigEndian32(QByteArrayView value) {
    // Reads the first four bytes, so callers pass at least four: both check the size first.
    return qFromBigEndian<quint32>(value.data());
}

} // namespace

// Each IAC byte is doubled so the receiving filter reads it as data: {IAC, 'A'} becomes {IAC, IAC,
// 'A'}.
QByteArray escape(QByteArrayView data) {
    QByteArray out;
    out.reserve(data.size());
    for (const char c : data) {
        out.append(c);
        if (quint8(c) == kIac)
            out.append(c);
    }
    return out;
}

QByteArray subOption(quint8 code, QByteArrayView value) {
    const char head[] = {char(kIac), char(kSb), char(kComPort)};
    QByteArray out(head, 3);
    // The code byte is escaped like the value.
    out += escape(QByteArrayView(reinterpret_cast<const char *>(&code), 1));
    out += escape(value);
    out += char(kIac);
    out += char(kSe);
    return out;
}

// Four bytes, most significant first: 9600 becomes 00 00 25 80.
QByteArray baudValue(quint32 baud) {
    QByteArray out(4, '\0');
    qToBigEndian(baud, out.data());
    return out;
}

QByteArray lineSettings(quint32 baud) {
    return subOption(kSetBaudRate, baudValue(baud)) +
           subOption(kSetDataSize, QByteArray(1, char(kDataSize8))) +
           subOption(kSetParity, QByteArray(1, char(kParityNone))) +
           subOption(kSetStopSize, QByteArray(1, char(kStopSize1))) +
           subOption(kSetControl, QByteArray(1, char(kControlNone)));
}

// Commands come out in the order they were seen, and data bytes between them are joined into the
// returned array.
QByteArray Filter::feed(QByteArrayView in, QList<Command> *commands) {
    QByteArray data;
    data.reserve(in.size());
    const auto take = [&](Command c) {
        if (commands)
            commands->append(std::move(c));
    };
    for (const char c : in) {
        const quint8 b = quint8(c);
        switch (m_state) {
        case State::Data:
            if (b == kIac)
                m_state = State::Iac;
            else
                data.append(c);
            break;
        // Inside a sub-negotiation, IAC IAC is a literal IAC in the value.
        case State::SubIac:
            if (b == kIac) {
                m_sub.append(c);
                m_state = State::Sub;
                break;
            }
            // IAC SE ends it; any other command also ends a sub-negotiation left unclosed.
            take({kSb, m_sub.isEmpty() ? quint8(0) : quint8(m_sub.at(0)), m_sub.mid(1)});
            m_sub.clear();
            m_state = State::Data;
            if (b == kSe)
                break;
            // A command byte after IAC, other than SE, both closes the sub and is handled as a new
            // command, so "IAC SB x IAC WILL y" yields the sub and then the WILL.
            [[fallthrough]];
        case State::Iac:
            if (b == kIac) {
                data.append(c);
                m_state = State::Data;
            } else if (b >= kWill && b <= kDont) {
                m_verb = b;
                m_state = State::Option;
            } else if (b == kSb) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                // Any other command is reported with option 0 and no data.
                take({b, 0, {}});
                m_state = State::Data;
            }
            break;
        case State::Option:
            take({m_verb, b, {}});
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                m_state = State::SubIac;
            else
                m_sub.append(c);
            break;
        }
    }
    return data;
}

// Only the listed options may ever be enabled, on our side (local) or on the peer's (remote);
// requests for any other option are refused.
Negotiation::Negotiation(std::initializer_list<quint8> local,
                         std::initializer_list<quint8> remote) {
    for (const quint8 o : local)
        m_localOk[o] = true;
    for (const quint8 o : remote)
        m_remoteOk[o] = true;
}

QByteArray Negotiation::offer(quint8 option) {
    // Nothing is sent when the option is already on or already asked for, so repeated calls add no
    // bytes.
    if (m_local[option] || m_localAsked[option])
        return {};
    m_localAsked[option] = true;
    return command(kWill, option);
}

QByteArray Negotiation::request(quint8 option) {
    if (m_remote[option] || m_remoteAsked[option])
        return {};
    m_remoteAsked[option] = true;
    return command(kDo, option);
}

// An option changes state only on a request that changes it, and a request is answered only
// when it was not our own asking acknowledged: so two sides never answer each other forever.
QByteArray Negotiation::answer(const Command &c) {
    const quint8 o = c.option;
    // Example: after our WILL COM-PORT, a DO finds the option asked for, turns it on and sends
    // nothing; an unasked DO gets WILL back. A disable is answered only when the option was on.
    const auto turn = [&](std::array<bool, 256> &on, std::array<bool, 256> &asked,
                          const std::array<bool, 256> &ok, bool enable, quint8 yes,
                          quint8 no) -> QByteArray {
        const bool wasAsked = asked[o];
        asked[o] = false;
        if (enable) {
            if (on[o])
                return {};
            if (!ok[o])
                return command(no, o);
            on[o] = true;
            return wasAsked ? QByteArray() : command(yes, o);
        }
        if (!on[o])
            return {};
        on[o] = false;
        return command(no, o);
    };
    // WILL and WONT concern the peer's options, and DO and DONT our own.
    switch (c.verb) {
    case kWill:
        return turn(m_remote, m_remoteAsked, m_remoteOk, true, kDo, kDont);
    case kWont:
        return turn(m_remote, m_remoteAsked, m_remoteOk, false, kDo, kDont);
    case kDo:
        return turn(m_local, m_localAsked, m_localOk, true, kWill, kWont);
    case kDont:
        return turn(m_local, m_localAsked, m_localOk, false, kWill, kWont);
    default:
        return {};
    }
}

QByteArray ClientSession::start(quint32 baud) {
    m_baud = baud;
    // Offers COM-PORT and BINARY and asks the peer for BINARY; the baud is kept for the settings
    // sent later.
    return m_options.offer(kComPort) + m_options.offer(kBinary) + m_options.request(kBinary);
}

QByteArray ClientSession::feed(QByteArrayView in, QByteArray *reply) {
    QList<Command> commands;
    const QByteArray data = m_filter.feed(in, &commands);
    QByteArray out;
    for (const Command &c : commands) {
        // Sub-options are not negotiated: only a server's baud answer (set code plus
        // kServerOffset, four-byte value) is recorded, and it may differ from the baud asked for.
        if (c.verb == kSb) {
            if (c.option == kComPort && c.data.size() == 5 &&
                quint8(c.data.at(0)) == kSetBaudRate + kServerOffset) {
                m_confirmedBaud = bigEndian32(QByteArrayView(c.data).sliced(1));
                m_baudConfirmed = true;
            }
            continue;
        }
        out += m_options.answer(c);
        // A DONT COM-PORT sets refusal for good: state() reports Refused from then on.
        if (c.option == kComPort && c.verb == kDont)
            m_refused = true;
    }
    // The line settings go out once, in the first feed after COM-PORT is on locally, after that
    // feed's negotiation answers.
    if (m_options.local(kComPort) && !m_settingsSent) {
        out += lineSettings(m_baud);
        m_settingsSent = true;
    }
    if (reply)
        *reply += out;
    return data;
}

ClientSession::State ClientSession::state() const {
    if (m_refused)
        return State::Refused;
    return m_settingsSent && m_baudConfirmed ? State::Ready : State::Negotiating;
}

QByteArray ServerSession::feed(QByteArrayView in, QByteArray *reply) {
    QList<Command> commands;
    const QByteArray data = m_filter.feed(in, &commands);
    QByteArray out;
    for (const Command &c : commands) {
        if (c.verb == kSb) {
            if (c.option == kComPort && !c.data.isEmpty())
                out += setting(quint8(c.data.at(0)), c.data.mid(1));
            continue;
        }
        out += m_options.answer(c);
    }
    if (reply)
        *reply += out;
    return data;
}

// A value of 0 asks for the current one; the answer always carries the value in force.
QByteArray ServerSession::setting(quint8 code, const QByteArray &value) {
    // A single nonzero byte replaces the field and counts as taken; otherwise the field is kept,
    // and the reply carries its value either way.
    const auto one = [&](quint8 &field) {
        if (value.size() == 1 && value.at(0) != 0) {
            field = quint8(value.at(0));
            ++m_taken;
        }
        return QByteArray(1, char(field));
    };
    switch (code) {
    case kSetBaudRate:
        // The baud changes only for exactly four bytes with a nonzero value.
        if (value.size() == 4 && bigEndian32(value) != 0) {
            m_line.baud = bigEndian32(value);
            ++m_taken;
        }
        return subOption(code + kServerOffset, baudValue(m_line.baud));
    case kSetDataSize:
        return subOption(code + kServerOffset, one(m_line.dataSize));
    case kSetParity:
        return subOption(code + kServerOffset, one(m_line.parity));
    case kSetStopSize:
        return subOption(code + kServerOffset, one(m_line.stopSize));
    case kSetControl:
        // Only 1..3 choose the outbound flow control; the rest concern break and modem lines.
        if (value.size() == 1 && quint8(value.at(0)) >= 1 && quint8(value.at(0)) <= 3)
            return subOption(code + kServerOffset, one(m_line.control));
        // Other control values are echoed back unchanged, and the line is left as it was.
        return subOption(code + kServerOffset, value);
    default:
        // Codes from 100 up are a server's: a client never sends them.
        if (code >= kServerOffset)
            return {};
        // Any other client code is echoed under the server's code, with nothing stored.
        return subOption(code + kServerOffset, value);
    }
}

} // namespace client::rfc2217
