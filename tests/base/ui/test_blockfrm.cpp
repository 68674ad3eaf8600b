/*
 * Tests the overlay form that covers a calling form while a sub form or a copy of one of its
 * panels is worked on, and the folder picker. The calls under test block in a modal loop, so a
 * test first arms a timer callback, then makes the call. The callback runs inside the loop, notes
 * what is on screen or edits it, and closes the dialog; the checks on the noted values follow once
 * the call has returned.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>
#include <set>
#include <string>
#include <vector>

#include "base/ui/blockfrm.h"
#include "base/ui/folderpicker.h"
#include "base/ui/labelededit.h"
#include "base/ui/radiogroup.h"
#include "tests/base/ui/modal.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::whenmodal;

// What the overlay and the sub form looked like while the sub form was shown.
struct Seen {
  // Both rectangles come from geometry(), which leaves out any window frame.
  QRect overlay;
  QRect sub;
  bool frameless = false;
  double opacity = 0;
};

// Shows sub over a calling form of the given geometry; the sub form closes with result.
int showover(const QRect& calling, QDialog& sub, int result, Seen& seen) {
  QWidget form;
  form.setGeometry(calling);
  form.show();
  // Declared after form, so it is destroyed first, while the form it was given still exists.
  TBlockFrm overlay(&form);
  // Must be armed before ShowForm, which returns only when sub closes. If sub never becomes the
  // modal widget, the helper ends the loop with -1 and the result no longer matches.
  testsupport::whenmodalis(&sub, [&] {
    seen.overlay = overlay.geometry();
    seen.sub = sub.geometry();
    seen.frameless = sub.windowFlags().testFlag(Qt::FramelessWindowHint);
    seen.opacity = overlay.windowOpacity();
    sub.done(result);
  });
  return overlay.ShowForm(&form, &sub);
}

TEST(BlockFrm, OverlayCoversTheCallingFormAtLeast300By250) {
  struct Case {
    QRect calling;
    QSize overlay;
  };
  // Each side is raised to its minimum on its own: 400 x 180 only grows in height, 200 x 100 grows
  // both ways and 700 x 500 stays as it is.
  const std::vector<Case> cases = {
      {QRect(100, 80, 400, 180), QSize(400, 250)},
      {QRect(100, 80, 200, 100), QSize(300, 250)},
      {QRect(50, 40, 700, 500), QSize(700, 500)},
  };
  for (const auto& c : cases) {
    QDialog sub;
    sub.resize(120, 60);
    Seen seen;
    EXPECT_EQ(showover(c.calling, sub, 1, seen), 1);
    // The top left corner stays where the calling form has it, so the extra size goes to the right
    // and down.
    EXPECT_EQ(seen.overlay, QRect(c.calling.topLeft(), c.overlay)) << c.calling.width();
    EXPECT_NEAR(seen.opacity, 200.0 / 255.0, 0.01);
  }
}

TEST(BlockFrm, OverlayStaysOnItsScreen) {
  const QRect monitor = QApplication::primaryScreen()->geometry();
  struct Case {
    QRect calling;
    QPoint overlay;
  };
  // Positions are relative to the screen, whose origin need not be 0,0. The first form starts 500
  // left of the screen, so the overlay moves to the left edge and keeps its top. The second ends
  // 700 + 300 = 1000 below the top, past the bottom of a lower screen, and its overlay goes to the
  // very top, not just far enough up to fit.
  const std::vector<Case> cases = {
      {QRect(monitor.left() - 500, monitor.top() + 50, 400, 300), QPoint(monitor.left(), monitor.top() + 50)},
      {QRect(monitor.left() + 20, monitor.top() + 700, 400, 300), QPoint(monitor.left() + 20, monitor.top())},
  };
  for (const auto& c : cases) {
    QDialog sub;
    sub.resize(100, 50);
    Seen seen;
    showover(c.calling, sub, 1, seen);
    EXPECT_EQ(seen.overlay.topLeft(), c.overlay);
  }
}

TEST(BlockFrm, SubFormIsCentredBorderlessAndNarrowedToTheCallingForm) {
  // The calling form's frame, as wide on every side (m), counts in its outer size.
  QWidget probe;
  probe.setGeometry(100, 80, 400, 300);
  probe.show();
  // The frame is only known once the window is shown. Without window decoration m is 0 and the
  // expected values below lose that term.
  const int m = probe.geometry().x() - probe.frameGeometry().x();
  probe.hide();
  struct Case {
    QRect calling;
    QSize sub;
    QRect shown;
  };
  // For the second row the width is 400 + 2m - 50 = 350 + 2m, so x is 100 + 200 - (175 + m) = 125
  // - m, and y is 80 + 150 - 60 = 170. In the third the height is 180 + 2m - 50 = 130 + 2m and y
  // is 80 + 125 - (65 + m) = 140 - m.
  const std::vector<Case> cases = {
      // Overlay 400 x 300: centred.
      {QRect(100, 80, 400, 300), QSize(200, 100), QRect(200, 180, 200, 100)},
      // Wider than the calling form: its outer width less 50.
      {QRect(100, 80, 400, 300), QSize(500, 120), QRect(125 - m, 170, 350 + 2 * m, 120)},
      // Taller than the calling form: its outer height less 50, centred over the 250 high overlay.
      {QRect(100, 80, 400, 180), QSize(200, 300), QRect(200, 140 - m, 200, 130 + 2 * m)},
      // Halves round to even: 401 / 2 - 200 / 2 = 100.5 and 300 / 2 - 101 / 2 = 99.5 give 100.
      {QRect(100, 80, 401, 300), QSize(200, 101), QRect(200, 180, 200, 101)},
  };
  for (const auto& c : cases) {
    QDialog sub;
    sub.resize(c.sub);
    Seen seen;
    showover(c.calling, sub, 1, seen);
    EXPECT_EQ(seen.sub, c.shown) << c.sub.width() << "x" << c.sub.height();
    EXPECT_TRUE(seen.frameless);
  }
}

TEST(BlockFrm, OverlayPassesTheModalResultOn) {
  // None of these is -1, the result the helper uses for a dialog that never appeared.
  for (int result : {1, 2, 6, 7}) {
    QDialog sub;
    Seen seen;
    EXPECT_EQ(showover(QRect(10, 10, 400, 300), sub, result, seen), result);
  }
}

TEST(BlockFrm, NoOwnerShowsNothing) {
  QDialog sub;
  bool shown = false;
  QObject::connect(&sub, &QDialog::finished, [&] { shown = true; });
  // No timer is armed in this test, so both calls must return without entering a modal loop. A
  // missing owner gives 0 here, a missing sub form gives 2 below.
  EXPECT_EQ(showoverform(nullptr, &sub), 0);
  EXPECT_FALSE(shown);
  QWidget form;
  TBlockFrm overlay(&form);
  EXPECT_EQ(overlay.ShowForm(&form, nullptr), 2);
}

TEST(BlockFrm, ShowOverFormUsesANewOverlay) {
  QWidget form;
  form.setGeometry(0, 0, 500, 400);
  form.show();
  QDialog sub;
  bool overlaid = false;
  testsupport::whenmodalis(&sub, [&] {
    // showoverform makes the overlay itself and hands out no pointer to it, so the test looks for
    // a visible one among the top level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TBlockFrm*>(w) && w->isVisible()) overlaid = true;
    sub.done(4);
  });
  EXPECT_EQ(showoverform(&form, &sub), 4);
  EXPECT_TRUE(overlaid);
}

// A form with one panel of controls, as a screen would hold it.
struct PanelForm {
  // The members are built in this order, and each control needs its parent to exist already. The
  // parent also owns them: destroying form deletes the panel and everything on it.
  QWidget form;
  QFrame* panel = new QFrame(&form);
  QLabel* name = new QLabel("Name", panel);
  QLabel* sub = new QLabel("hint", panel);
  QLineEdit* nameed = new QLineEdit("Ann", panel);
  QCheckBox* urgent = new QCheckBox("Urgent", panel);
  LabeledEdit* city = new LabeledEdit("City", panel);
  QComboBox* kind = new QComboBox(panel);
  RadioGroup* side = new RadioGroup("Side", panel);
  QListWidget* notes = new QListWidget(panel);
  QTreeWidget* jobs = new QTreeWidget(panel);
  QDateEdit* due = new QDateEdit(QDate(2024, 5, 1), panel);
  QGroupBox* options = new QGroupBox("Options", panel);
  // Sits inside the group box, so it is only copied if the copying goes below the panel's direct
  // children.
  QCheckBox* tint = new QCheckBox("Tint", options);

  PanelForm() {
    form.setGeometry(60, 40, 600, 500);
    panel->setGeometry(20, 30, 400, 300);
    panel->setObjectName("Editpnl");
    // The names matter: the test finds each copy by the name of its source, and the label called
    // SubLabel is the one that must be left out.
    name->setObjectName("Namelab");
    sub->setObjectName("SubLabel");
    nameed->setObjectName("Nameed");
    nameed->setGeometry(80, 10, 120, 24);
    urgent->setObjectName("Urgentchk");
    city->setObjectName("Cityed");
    city->setText("Paris");
    kind->setObjectName("Kindcb");
    kind->addItems({"Single", "Bifocal"});
    side->setObjectName("Siderg");
    side->setItems({"Right", "Left"});
    side->setItemIndex(0);
    notes->setObjectName("Noteslb");
    notes->addItems({"first"});
    jobs->setObjectName("Jobslv");
    jobs->setHeaderLabels({"Job", "Date"});
    jobs->addTopLevelItem(new QTreeWidgetItem(QStringList{"J1", "240501"}));
    due->setObjectName("Dued");
    options->setObjectName("Optgb");
    tint->setObjectName("Tintchk");
    // Tab order unlike creation order.
    QWidget::setTabOrder(kind, nameed);
    QWidget::setTabOrder(nameed, urgent);
    form.show();
  }
};

TEST(BlockFrm, PanelModeCopiesTheControlsAndTheValuesBack) {
  PanelForm f;
  TBlockFrm overlay(&f.form);
  // ShowPanel fills this in before its loop starts, since the callback already reads it while the
  // loop runs.
  QWidget* subpanel = nullptr;
  std::set<std::string> attached;
  // Starts true, so the test also fails when the callback never runs.
  bool sublabelcopied = true;
  QRect overlayrect, aprect;
  QWidget* afterkind = nullptr;
  QLineEdit* nameedcopy = nullptr;
  // In panel mode the overlay itself is the modal dialog, so the helper waits for a TBlockFrm.
  whenmodal<TBlockFrm>([&](TBlockFrm* top) {
    overlayrect = top->geometry();
    aprect = subpanel->geometry();
    sublabelcopied = subpanel->findChild<QWidget*>("SubLabel") != nullptr;
    auto* kind = subpanel->findChild<QComboBox*>("Kindcb");
    nameedcopy = subpanel->findChild<QLineEdit*>("Nameed");
    // The copies must follow the tab order of the sources, where the combo box leads to the name
    // field although it was created later.
    afterkind = kind->nextInFocusChain();
    // The user edits the copies.
    EXPECT_EQ(nameedcopy->text(), "Ann");
    EXPECT_EQ(nameedcopy->geometry(), QRect(80, 10, 120, 24));
    nameedcopy->setText("Bob");
    subpanel->findChild<QCheckBox*>("Urgentchk")->setChecked(true);
    subpanel->findChild<LabeledEdit*>("Cityed")->setText("Rome");
    kind->setCurrentIndex(1);
    subpanel->findChild<RadioGroup*>("Siderg")->setItemIndex(1);
    subpanel->findChild<QListWidget*>("Noteslb")->addItem("second");
    subpanel->findChild<QDateEdit*>("Dued")->setDate(QDate(2024, 6, 2));
    subpanel->findChild<QCheckBox*>("Tintchk")->setChecked(true);
    top->done(1);
  });
  // The offsets come as top, then left: 15 down and 25 across from the outer corner of the form.
  // The function passed last is called with each source and its copy, nested controls included.
  const int result = overlay.ShowPanel(
      &f.form, f.panel, subpanel, 15, 25,
      [&](QWidget* source, QWidget* copy) {
        EXPECT_EQ(source->objectName(), copy->objectName());
        attached.insert(source->objectName().toStdString());
      });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(subpanel, overlay.AP);
  EXPECT_FALSE(sublabelcopied);
  // The panel is 400 x 300 and gets a margin of 5 on every side, which makes 410 x 310 and puts
  // the copy at 5,5.
  EXPECT_EQ(overlayrect, QRect(f.form.frameGeometry().topLeft() + QPoint(25, 15), QSize(410, 310)));
  EXPECT_EQ(aprect, QRect(5, 5, 400, 300));
  EXPECT_EQ(afterkind, nameedcopy);
  EXPECT_EQ(attached, (std::set<std::string>{"Namelab", "Nameed", "Urgentchk", "Cityed", "Kindcb", "Siderg",
                                             "Noteslb", "Jobslv", "Dued", "Optgb", "Tintchk"}));
  // From here on the original controls are read: the edits were made on the copies only, so the
  // new values must have been carried back.
  EXPECT_EQ(f.nameed->text(), "Bob");
  EXPECT_TRUE(f.urgent->isChecked());
  EXPECT_EQ(f.city->text(), "Rome");
  EXPECT_EQ(f.kind->currentIndex(), 1);
  EXPECT_EQ(f.side->itemIndex(), 1);
  EXPECT_EQ(f.notes->count(), 2);
  EXPECT_EQ(f.due->date(), QDate(2024, 6, 2));
  EXPECT_TRUE(f.tint->isChecked());
  // The tree was not edited, and carrying values back must leave its row intact.
  EXPECT_EQ(f.jobs->topLevelItem(0)->text(0), "J1");
}

TEST(FolderPicker, ResultIsTrimmedWithATrailingSlash) {
  struct Case {
    QString path;
    std::string folder;
  };
  // Blanks are trimmed before the slash is added, and a slash already there is not doubled. An
  // empty path stays empty, so that cancelling can't turn into the root folder.
  const std::vector<Case> cases = {
      {"/srv/lab", "/srv/lab/"}, {" /srv/lab/ ", "/srv/lab/"}, {"", ""}, {"/", "/"}};
  for (const auto& c : cases) EXPECT_EQ(pickedfolder(c.path), c.folder) << c.path.toStdString();
}

TEST(FolderPicker, ChosenFolderEndsWithSlashAndCancelGivesNothing) {
  testsupport::TempDir dir;
  const std::string start = dir.mkdir("start");
  const std::string chosen = dir.mkdir("chosen");
  struct Case {
    bool accept;
    std::string folder;
  };
  for (const Case& c : std::vector<Case>{{true, chosen}, {false, ""}}) {
    QString opened;
    whenmodal<QFileDialog>([&](QFileDialog* d) {
      opened = d->directory().absolutePath();
      if (c.accept) {
        d->setDirectory(QString::fromStdString(chosen));
        // QFileDialog makes accept protected, so it is called through the base class; being
        // virtual, it still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();
      } else {
        d->reject();
      }
    });
    // Starts with text in it, so that cancelling has to empty the result and not merely leave it
    // alone.
    std::string folder = "stale";
    browseforfolder(nullptr, "Pick a folder", start, folder);
    // absolutePath gives no trailing slash, while the start folder ends with one.
    EXPECT_EQ(opened.toStdString() + "/", start);
    EXPECT_EQ(folder, c.folder);
  }
  // Qt keeps the dialog's history of folders in its settings file: the test program's own,
  // never the file of the user who runs the tests.
  const QString home = qEnvironmentVariable("HOME");
  // The home folder is taken from the user database, because HOME is the very value being checked.
  // Canonical paths keep a symbolic link from making one folder look like two.
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_NE(QDir(home).canonicalPath(), QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath());
  const QString settings = QSettings(QSettings::UserScope, "QtProject").fileName();
  EXPECT_TRUE(settings.startsWith(home + "/")) << settings.toStdString();
}

}  // namespace
