#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QTextBrowser;
class TLabel;

// The language link in the banner, and a switch of language applied at once to the three
// windows added: their layout texts are translated again, while what the user typed and what the
// program has shown since (values, captions set by code) stays as it is.
class LanguageSwitch : public QObject {
    Q_OBJECT
  public:
    // Installs our catalogue and Qt's own for `language` (replacing those installed before),
    // sets the default locale (calendar, dates), and retranslates whatever windows exist.
    static void apply(const QString &language);
    // The language applied last; Chinese until apply() is called.
    static QString active();

    // A window whose layout texts follow a switch, for as long as `live` exists.
    struct Window {
        QWidget *live;
        // A fresh copy of its layout, to learn which texts are still the layout's own.
        std::function<std::unique_ptr<QWidget>()> layout;
        std::function<void()> retranslate;
        // Called before a switch; what it returns runs after the layout texts are set again
        // (texts of its own it keeps in the language shown). May be empty.
        std::function<std::function<void()>()> keepOwn;
    };
    static void addWindow(Window window);
    // A window built from a Designer class Ui on Base.
    template <typename Ui, typename Base> static Window layoutWindow(Base *live, Ui *ui) {
        return {live,
                [] {
                    auto scratch = std::make_unique<Base>();
                    Ui layout;
                    layout.setupUi(scratch.get());
                    return std::unique_ptr<QWidget>(std::move(scratch));
                },
                [live, ui] { ui->retranslateUi(live); },
                {}};
    }

    // Where the language link goes: left of `help`, among `links` (right to left, each placed
    // by the layout for two Chinese characters), on `banner` of `window`.
    struct Places {
        QWidget *window;
        QWidget *banner;
        TLabel *help;
        QList<TLabel *> links;
        QTextBrowser *helpPage;
        QString helpFolder; // with a trailing separator
    };
    // Adds lbl_Language and shows the help page of the active language.
    static LanguageSwitch *attach(const Places &places);

    // The user's choice: applied and remembered.
    void choose(const QString &language);
    TLabel *link() const { return m_link; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    explicit LanguageSwitch(const Places &places);
    void showLink();
    void showHelpPage();

    Places m_places;
    TLabel *m_link;
    // The three links as the layout places them, for two Chinese characters each; English
    // words get the width they need, from the right edge leftwards.
    struct Placed {
        TLabel *label;
        QRect layout;
    };
    QList<Placed> m_links;
};
