// The overlay form: a borderless, sky-blue, semi-transparent window laid over the client area
// of a calling form while a modal sub form is shown on top of it, so that the calling form
// looks dimmed and cannot be used. In panel mode it shows a copy of one panel of the calling
// form instead and copies the edited values back by name when it closes.
//
// Transparency needs a compositing window manager; where there is none (and on the offscreen
// platform) the overlay is drawn opaque. The library's message and input dialogs are always
// shown through it (showoverform).
#pragma once

#include <QDialog>
#include <QFrame>
#include <QTimer>
#include <functional>

// The application's main form: the one the program named, else the first visible top-level
// window that is not a dialog; null when there is none.
QWidget* mainform();
void setmainform(QWidget* form);

// Called for every control copied in panel mode with the source control and its copy, so the
// caller can connect the copy's signals to the handlers the source control has.
using panelhandlers = std::function<void(QWidget* source, QWidget* copy)>;

class TBlockFrm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int MinWidth = 300;
  static constexpr int MinHeight = 250;
  static constexpr double Opacity = 200.0 / 255.0;

  explicit TBlockFrm(QWidget* owner = nullptr);

  QTimer* Timer;             // fires once after the overlay is shown, to show the sub form
  QFrame* AP;                // the copy of the calling panel in panel mode
  QWidget* pCallingForm = nullptr;
  QWidget* pCallingPanel = nullptr;
  QDialog* pSubForm = nullptr;
  bool Localform = false;    // panel mode

  // Form mode: covers the calling form's client area (at least 300 x 250, kept on its
  // screen), shows the sub form modally and centred over it, without border, and returns the
  // sub form's modal result; 2 (cancel) when anything fails.
  int ShowForm(QWidget* aCallingForm, QDialog* aSubForm);
  // Panel mode: shows a copy of the panel's controls (all but one named "sublabel") at y, x of
  // the calling form; subPanel receives the copy's container at once. On closing, the values of
  // the copies go back to the panel's controls of the same name. Returns the overlay's modal
  // result; 2 when anything fails.
  int ShowPanel(QWidget* aCallingForm, QWidget* aPanel, QWidget*& subPanel, int y, int x,
                const panelhandlers& handlers = {});

  void done(int r) override;
  // Closing with the close box or Escape gives Cancel.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void TimerTimer();
  void cover(QWidget* form);
  QRect outergeometry(QWidget* form) const;
  int framewidth_ = 0;    // the calling form's sizing frame
  int captionheight_ = 0; // frame + caption above its client area
};

// Shows the sub form over a new overlay of the owner form and returns its modal result; 0,
// showing nothing, when there is no owner form.
int showoverform(QWidget* ownerform, QDialog* subform);

// Copies the controls of one container into another: labels (also clickable ones), check
// boxes, radio buttons, push buttons, line edits, memos, date edits, labelled edits, combo
// boxes, radio groups, list boxes, list views and group boxes (with their controls). Controls
// of other classes and any control named "sublabel" (in any case) are left out. The copies
// carry the source controls' names, places and values, and the tab order of the sources.
void copypanelcontrols(QWidget* source, QWidget* target, const panelhandlers& handlers = {});
// Copies the values of the controls of one container to the controls of the same name
// (compared with case) in another; group boxes are followed into.
void copypanelvalues(QWidget* from, QWidget* to);
