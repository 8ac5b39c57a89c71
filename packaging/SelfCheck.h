#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// QUORVEL_SELF_CHECK=1 quorvel-config: builds the windows as a start does, reports on standard
// output whether every asset was found (banner, status pictures, help pages, translation),
// and exits 0 only if all were. Lets an installation be checked without a human, offscreen.
// A message box that opens meanwhile (the missing-banner error) is recorded and closed.
class SelfCheck : public QObject {
    Q_OBJECT
  public:
    static bool requested();
    SelfCheck();  // arm before CreateForms()
    int finish(); // after CreateForms(): prints the report, returns the exit code

  private:
    QTimer m_watch;
    QStringList m_boxes;
};
