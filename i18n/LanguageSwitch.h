#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class TForm_Main;
class TLabel;

// The language link in the banner, and a switch of language applied at once to the three
// windows: their layout texts are translated again, while what the user typed and what the
// program has shown since (values, captions set by code) stays as it is.
class LanguageSwitch : public QObject {
    Q_OBJECT
  public:
    // Installs our catalogue and Qt's own for `language` (replacing those installed before),
    // sets the default locale (calendar, dates), and retranslates whatever windows exist.
    static void apply(const QString &language);
    // The language applied last; Chinese until apply() is called.
    static QString active();

    // Adds lbl_Language to the banner of `form`, left of lbl_Help, and shows the help page of
    // the active language.
    static LanguageSwitch *attach(TForm_Main *form);

    // The user's choice: applied and remembered.
    void choose(const QString &language);
    TLabel *link() const { return m_link; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    LanguageSwitch(TForm_Main *form);
    void showLink();
    void showHelpPage();

    TForm_Main *m_form;
    TLabel *m_link;
    // The three links as the layout places them, for two Chinese characters each; English
    // words get the width they need, from the right edge leftwards.
    struct Placed {
        TLabel *label;
        QRect layout;
    };
    QList<Placed> m_links;
};
