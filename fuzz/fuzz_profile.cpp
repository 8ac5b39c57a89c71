// The profile parser on any bytes: refusals carry a line within the file and a reason; what
// it accepts validates, writes and reads back the same, and plans only writes the window
// would make. The same bytes as a command-line NAME=VALUE go through the same checks.

#include "Checks.h"

#include "profile/Profile.h"

#include <QByteArray>
#include <QString>

namespace {

void checkPlan(const profile::Profile &p) {
    TQuorvelPAR blank; // every register 0, every text empty
    for (const auto &step : profile::applyPlan(profile::diff(p, blank, true))) {
        if (step.kind == profile::Step::Kind::Register) {
            FUZZ_CHECK(step.value >= 0 && step.value <= 0xFFFF, "register value in 0..65535");
            FUZZ_CHECK(step.reg >= 0 && step.reg <= 164, "register in the map");
        } else {
            FUZZ_CHECK(step.text.size() <= 12, "phone number at most 12 bytes");
            FUZZ_CHECK(!step.text.contains('\r') && !step.text.contains('\0'),
                       "no CR or zero byte in a $SETP= text");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 64 * 1024)
        return 0;
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    profile::ParseError err;
    const auto p = profile::parseProfile(json, &err);
    if (!p) {
        FUZZ_CHECK(!err.reason.isEmpty(), "a refusal has a reason");
        FUZZ_CHECK(err.line >= 1 && err.line <= json.count('\n') + 1,
                   "a refusal's line is in the file");
    } else {
        for (const auto &e : p->params)
            FUZZ_CHECK(!profile::validate(*e.def, e.value), "accepted values validate");
        const QByteArray written = profile::writeProfile(*p);
        profile::ParseError again;
        const auto back = profile::parseProfile(written, &again);
        FUZZ_CHECK(back.has_value(), "a written profile parses");
        FUZZ_CHECK(back->params.size() == p->params.size(), "round trip keeps every field");
        for (qsizetype k = 0; k < p->params.size(); ++k)
            FUZZ_CHECK(back->params[k].def == p->params[k].def &&
                           back->params[k].value == p->params[k].value,
                       "round trip keeps every value");
        FUZZ_CHECK(back->comment == p->comment && back->source.company == p->source.company,
                   "round trip keeps the texts");
        checkPlan(*p);
    }

    QString reason;
    const auto a = profile::parseAssignment(QString::fromUtf8(json), &reason);
    if (a)
        FUZZ_CHECK(!profile::validate(*a->first, a->second), "an accepted assignment validates");
    else
        FUZZ_CHECK(!reason.isEmpty(), "a refused assignment has a reason");
    return 0;
}
