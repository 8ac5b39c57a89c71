#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <array>

// The telnet framing (RFC 854, 855) and its COM-port control option (RFC 2217) that a serial
// device server speaks when it is reached as rfc2217://. Bytes in, bytes out: no socket here.
namespace client::rfc2217 {

// Telnet command bytes.
constexpr quint8 kIac = 255;
constexpr quint8 kDont = 254;
constexpr quint8 kDo = 253;
constexpr quint8 kWont = 252;
constexpr quint8 kWill = 251;
constexpr quint8 kSb = 250;
constexpr quint8 kSe = 240;

// Options: 8-bit clean data, no go-ahead, COM-port control.
constexpr quint8 kBinary = 0;
constexpr quint8 kSuppressGoAhead = 3;
constexpr quint8 kComPort = 44;

// COM-port sub-option codes sent by the client; the server answers with the code + 100.
constexpr quint8 kSetBaudRate = 1;
constexpr quint8 kSetDataSize = 2;
constexpr quint8 kSetParity = 3;
constexpr quint8 kSetStopSize = 4;
constexpr quint8 kSetControl = 5;
constexpr quint8 kServerOffset = 100;
// Values meaning 8 data bits, no parity, 1 stop bit, no flow control.
constexpr quint8 kDataSize8 = 8;
constexpr quint8 kParityNone = 1;
constexpr quint8 kStopSize1 = 1;
constexpr quint8 kControlNone = 1;

// Data bytes as they travel on a telnet connection: each 0xFF doubled.
QByteArray escape(QByteArrayView data);
// IAC SB 44 code value IAC SE, the value escaped.
QByteArray subOption(quint8 code, QByteArrayView value);
// A speed as the sub-option carries it: four bytes, most significant first.
QByteArray baudValue(quint32 baud);
// The five sub-options that set the remote line to baud, 8N1, no flow control.
QByteArray lineSettings(quint32 baud);

// One telnet command taken out of the stream: a verb (WILL, WONT, DO, DONT, SB or another
// command byte) with its option; for SB, the bytes between the option and IAC SE, unescaped.
struct Command {
    quint8 verb = 0;
    quint8 option = 0;
    QByteArray data;
    bool operator==(const Command &) const = default;
};

// Splits incoming bytes into line data and telnet commands; a command may be cut anywhere
// between two reads.
class Filter {
  public:
    QByteArray feed(QByteArrayView in, QList<Command> *commands);

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
};

// One side's option negotiation (RFC 854's rules, without loops): which options this side
// will enable at home and which it lets the peer enable.
class Negotiation {
  public:
    Negotiation(std::initializer_list<quint8> local, std::initializer_list<quint8> remote);
    // WILL for an option we offer, DO for one we ask of the peer.
    QByteArray offer(quint8 option);
    QByteArray request(quint8 option);
    // The answer to a WILL, WONT, DO or DONT (maybe none).
    QByteArray answer(const Command &command);
    bool local(quint8 option) const { return m_local[option]; }
    bool remote(quint8 option) const { return m_remote[option]; }

  private:
    std::array<bool, 256> m_localOk{}, m_remoteOk{};
    std::array<bool, 256> m_local{}, m_remote{};
    std::array<bool, 256> m_localAsked{}, m_remoteAsked{};
};

// The client: offers COM-port control, sends the line settings once the server agrees and
// notes the speed the server confirms.
class ClientSession {
  public:
    enum class State { Negotiating, Ready, Refused };

    // What goes out first on a new connection.
    QByteArray start(quint32 baud);
    // Line data in the incoming bytes; *reply gets what must go back.
    QByteArray feed(QByteArrayView in, QByteArray *reply);
    // Ready once the server agreed to COM-port control and confirmed a speed.
    State state() const;
    quint32 confirmedBaud() const { return m_confirmedBaud; }

  private:
    Filter m_filter;
    Negotiation m_options{{kBinary, kSuppressGoAhead, kComPort}, {kBinary, kSuppressGoAhead}};
    quint32 m_baud = 0;
    quint32 m_confirmedBaud = 0;
    bool m_settingsSent = false;
    bool m_baudConfirmed = false;
    bool m_refused = false;
};

// The server side, as a serial device server plays it: agrees to COM-port control and
// answers each setting with the value it took.
class ServerSession {
  public:
    struct Line {
        quint32 baud = 9600;
        quint8 dataSize = kDataSize8;
        quint8 parity = kParityNone;
        quint8 stopSize = kStopSize1;
        quint8 control = kControlNone;
    };
    // Line data in the incoming bytes; *reply gets what must go back.
    QByteArray feed(QByteArrayView in, QByteArray *reply);
    const Line &line() const { return m_line; }
    // Counts the line settings taken, so a caller can tell a new one came.
    int settingsTaken() const { return m_taken; }

  private:
    QByteArray setting(quint8 code, const QByteArray &value);

    Filter m_filter;
    Negotiation m_options{{kBinary, kSuppressGoAhead}, {kBinary, kSuppressGoAhead, kComPort}};
    Line m_line;
    int m_taken = 0;
};

} // namespace client::rfc2217
