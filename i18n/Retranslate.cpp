/*
 * Keeps code-set texts following language switches: keepTranslated runs setTexts once, then
 * parents a Retranslator to the target, which reruns setTexts on each LanguageChange the target
 * receives.
 */
#include "i18n/Retranslate.h"

#include <QEvent>

namespace i18n {

namespace {
class Retranslator : public QObject {
  public:
    Retranslator(QObject *target, std::function<void()> setTexts)
        : QObject(target), m_setTexts(std::move(setTexts)) {
        target->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::LanguageChange)
            m_setTexts();
        // False lets the target's own handlers still see the event.
        return false;
    }

  private:
    std::function<void()> m_setTexts;
};
} // namespace

void keepTranslated(QObject *target, std::function<void()> setTexts) {
    setTexts();
    new Retranslator(target, std::move(setTexts));
}

} // namespace i18n
