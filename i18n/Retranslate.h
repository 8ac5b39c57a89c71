#pragma once

#include <QObject>
#include <functional>

namespace i18n {

// Runs setTexts now, and again whenever `target` is told that the language changed, so that
// texts set in code follow a switch of language as the layout files' texts do.
void keepTranslated(QObject *target, std::function<void()> setTexts);

} // namespace i18n
